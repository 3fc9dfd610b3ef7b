#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace quenmira {

// One article behind the initial Automatic profile: the first author's surname, " et al. · ", the
// subject and year; and the address of the article's page.
struct ResearchArticle {
    QString label;
    QUrl url;
};

// The four articles, in the order the research popover lists them.
const QList<ResearchArticle> &automaticResearchArticles();

} // namespace quenmira
