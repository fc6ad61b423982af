/*
 * Cuts a stream into lines one character at a time and sorts each by whether it may be run.
 */
#include "UtilBatchLines.h"

bool UtilBatchLineReader::Next(std::string& line, Kind& kind, const std::function<bool()>& stopped)
{
    line.clear();
    bool any = false;
    bool tooLong = false;
    uint64_t count = 0;
    char c = 0;
    // The reader gives every line end as one CR.
    while (m_reader.ReadChar(c)) {
        any = true;
        if (c == '\r')
            break;
        // Counted before the skip below, so a dropped line still asks at characters 65536, 131072
        // and so on.
        if ((++count & 0xFFFF) == 0 && stopped && stopped())
            return false;
        if (tooLong)
            continue;
        if (line.size() >= m_bound) {
            tooLong = true;
            // Swapping gives the buffer back; clear() could keep its capacity.
            std::string().swap(line);
            continue;
        }
        line.push_back(c);
    }
    if (!any)
        return false;
    kind = tooLong ? Kind::TooLong : (line.find('\0') != std::string::npos ? Kind::HasNul : Kind::Command);
    return true;
}
