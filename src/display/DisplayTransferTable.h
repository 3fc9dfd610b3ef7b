#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quenmira {

// Why a display's gamma table could not be read or written.
struct DisplayTransferTableError {
    enum class Case { readFailed, writeFailed, unsupported };

    Case kind = Case::readFailed;
    // The platform's result code (readFailed and writeFailed); 0 for unsupported.
    int32_t code = 0;

    static DisplayTransferTableError readFailed(int32_t code) { return {Case::readFailed, code}; }
    static DisplayTransferTableError writeFailed(int32_t code) { return {Case::writeFailed, code}; }
    static DisplayTransferTableError unsupported() { return {Case::unsupported, 0}; }

    // The user-facing text.
    QString text() const;

    bool operator==(const DisplayTransferTableError &) const = default;
};

class DisplayTransferTable;
struct DisplayTransferTableReadResult;
// The outcome of a write: absent on success.
using DisplayTransferTableWriteResult = std::optional<DisplayTransferTableError>;

// One table to write onto one display, as part of a batch.
struct DisplayTransferTableWrite {
    uint32_t displayID = 0;
    const DisplayTransferTable *table = nullptr;
};

// The platform's three gamma-table calls, addressed by display ID. Every call returns a result
// code: 0 for success, anything else is the platform's failure code, reported unchanged.
class DisplayTransferTableAccessing
{
public:
    virtual ~DisplayTransferTableAccessing() = default;

    // The number of entries the display's table holds; 0 when it has no programmable table.
    virtual int32_t gammaTableCapacity(uint32_t displayID, uint32_t *capacity) = 0;
    // Fills up to capacity entries of the three channels and sets sampleCount to the number filled.
    virtual int32_t getTransferByTable(uint32_t displayID, uint32_t capacity, float *red, float *green,
                                       float *blue, uint32_t *sampleCount) = 0;
    // Writes sampleCount entries of each channel.
    virtual int32_t setTransferByTable(uint32_t displayID, uint32_t sampleCount, const float *red,
                                       const float *green, const float *blue) = 0;

    // Reads the tables of several displays, one result per ID in their order. A platform may keep
    // the requests of all of them in flight together, and may answer with a display's table as it
    // was at the end of the previous batch when nothing has been written to that display since;
    // the default reads one after the other, now. A batch of no displays says that no batch
    // follows for now: reads sent ahead for one are dropped.
    virtual void readTables(const std::vector<uint32_t> &displayIDs, std::vector<DisplayTransferTableReadResult> &results);
    // Writes several tables, one result per write in their order. A platform may send them all
    // without waiting for each, and report a write's failure with the next batch that names
    // its display instead (as that display's result); the default writes one after the other.
    virtual void writeTables(const std::vector<DisplayTransferTableWrite> &writes,
                             std::vector<DisplayTransferTableWriteResult> &results);
};


// One display's gamma transfer table: the output level of each channel for evenly spaced input
// levels, as 32-bit floats (0 = black, 1 = full). The three channels always have the same number
// of entries, at least 2. Immutable; copies share the entries, so copying a table is cheap.
class DisplayTransferTable
{
public:
    // Precondition: the three channels have the same length, at least 2.
    DisplayTransferTable(std::vector<float> red, std::vector<float> green, std::vector<float> blue);

    // A table of the given channels, or nothing when their shape is not a valid table
    // (for data from outside, such as a saved file).
    static std::optional<DisplayTransferTable> make(std::vector<float> red, std::vector<float> green,
                                                    std::vector<float> blue);
    // The identity ramp of the given size (entry i = i / (size - 1)).
    static DisplayTransferTable identity(int size);

    const std::vector<float> &red() const { return m_channels->red; }
    const std::vector<float> &green() const { return m_channels->green; }
    const std::vector<float> &blue() const { return m_channels->blue; }
    int size() const { return static_cast<int>(m_channels->red.size()); }

    // Reads the display's current table.
    static DisplayTransferTableReadResult read(DisplayTransferTableAccessing &platform, uint32_t displayID);
    // Writes this table onto the display. Nothing is read back.
    DisplayTransferTableWriteResult apply(DisplayTransferTableAccessing &platform, uint32_t displayID) const;

    // A copy with every entry of each channel multiplied by that channel's scale (clamped to 0...1;
    // a scale that is not a number leaves the channel unchanged), in 32-bit float arithmetic.
    DisplayTransferTable applyingChannelScales(double red, double green, double blue) const;

    // The largest absolute difference between corresponding entries; +infinity when the channel
    // lengths differ, NaN when an entry is not a number.
    double maximumAbsoluteDifference(const DisplayTransferTable &other) const;

    // Whether both are copies of one table (and so certainly equal), without looking at the entries.
    bool sharesEntriesWith(const DisplayTransferTable &other) const { return m_channels == other.m_channels; }

    bool operator==(const DisplayTransferTable &other) const;

private:
    struct Channels {
        std::vector<float> red;
        std::vector<float> green;
        std::vector<float> blue;
    };
    std::shared_ptr<const Channels> m_channels;
};

// The outcome of a read: a table, or the error that prevented it.
struct DisplayTransferTableReadResult {
    std::optional<DisplayTransferTable> table;
    std::optional<DisplayTransferTableError> error;
    bool ok() const { return table.has_value(); }
};


} // namespace quenmira
