// The bench's side of the swap record (SwapRecord.h): the small file it makes
// and maps for one measured process, reset before each start and read while
// the process runs.
#pragma once

#include "SwapRecord.h"

#include <cstdint>
#include <string>

namespace bench {

class SwapRecordFile {
public:
    explicit SwapRecordFile(const std::string& path);
    ~SwapRecordFile();
    SwapRecordFile(const SwapRecordFile&) = delete;
    SwapRecordFile& operator=(const SwapRecordFile&) = delete;

    const std::string& path() const { return _path; }
    SwapRecord& record() { return *_record; }

    // A fresh record for the next process; the previous one has ended.
    void reset();

    struct Sample {
        std::uint64_t count = 0;
        std::int64_t lastNs = 0;
    };
    // The count and the time of the latest swap, taken as one pair.
    Sample sample() const;

private:
    std::string _path;
    SwapRecord* _record = nullptr;
};

} // namespace bench
