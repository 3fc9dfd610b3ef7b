/*
 * Supplies a fixed list of labelled article links, built on the first call and shared by every
 * later one.
 */
#include "settingswindows/advancedsettings/ResearchArticles.h"

namespace quenmira {

const QList<ResearchArticle> &automaticResearchArticles()
{
    // A function-local static is initialised once, even when several threads call at the same
    // time, and the returned reference stays valid until static objects are destroyed at exit.
    static const QList<ResearchArticle> articles{
        {QStringLiteral("Cox et al. \u00b7 Melatonin offset and wake time, 2024"),
         QUrl(QStringLiteral("https://pubmed.ncbi.nlm.nih.gov/37777359/"))},
        {QStringLiteral("Burgess et al. \u00b7 Melatonin onset and sleep timing, 2003"),
         QUrl(QStringLiteral("https://pubmed.ncbi.nlm.nih.gov/15600132/"))},
        {QStringLiteral("Gooley et al. \u00b7 Evening room light and melatonin, 2011"),
         QUrl(QStringLiteral("https://pmc.ncbi.nlm.nih.gov/articles/PMC3047226/"))},
        {QStringLiteral("Wehr et al. \u00b7 Biological dawn and dusk, 2001"),
         QUrl(QStringLiteral("https://pmc.ncbi.nlm.nih.gov/articles/PMC2278827/"))},
    };
    return articles;
}

} // namespace quenmira
