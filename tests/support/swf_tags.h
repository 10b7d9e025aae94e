#pragma once
// A small tag walker for the tests that read the real SWF files of the shared corpus: it is
// written independently of the program's SWF reader, so the two check each other.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace swftest {

// The .swf files of a folder, sorted by name (none when the folder is absent).
inline std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".swf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

using Bytes = std::vector<uint8_t>;

struct FileTag {
    uint16_t code = 0;
    Bytes body;   // the tag's body
    Bytes whole;  // header and body
};

// The movie of an uncompressed ("FWS") or zlib-compressed ("CWS") file with its 8-byte header,
// the body inflated; empty for other forms and for bodies over 64 MB.
inline Bytes InflateMovie(const Bytes& file) {
    if (file.size() < 9) return {};
    const uint32_t total = file[4] | file[5] << 8 | file[6] << 16 | uint32_t{file[7]} << 24;
    if (file[0] == 'F' && file[1] == 'W' && file[2] == 'S') return file;
    if (file[0] != 'C' || file[1] != 'W' || file[2] != 'S' || total >= (64u << 20) || total <= 8) return {};
    Bytes swf(total, 0);
    std::copy(file.begin(), file.begin() + 8, swf.begin());
    uLongf len = total - 8;
    uncompress(swf.data() + 8, &len, file.data() + 8, static_cast<uLong>(file.size() - 8));
    swf.resize(8 + len);
    return swf;
}

// The top-level tags of a movie file, up to and including the End tag.
inline std::vector<FileTag> ReadFileTags(const Bytes& file) {
    std::vector<FileTag> tags;
    const Bytes swf = InflateMovie(file);
    if (swf.size() < 9) return tags;
    size_t pos = 8 + (5 + 4 * (swf[8] >> 3) + 7) / 8 + 4;
    while (pos + 2 <= swf.size()) {
        const size_t start = pos;
        const uint16_t head = static_cast<uint16_t>(swf[pos] | swf[pos + 1] << 8);
        pos += 2;
        size_t len = head & 0x3F;
        if (len == 0x3F) {
            if (pos + 4 > swf.size()) break;
            len = swf[pos] | swf[pos + 1] << 8 | swf[pos + 2] << 16 | size_t{swf[pos + 3]} << 24;
            pos += 4;
        }
        if (len > swf.size() - pos) break;
        FileTag tag;
        tag.code = static_cast<uint16_t>(head >> 6);
        tag.body.assign(swf.begin() + static_cast<long>(pos), swf.begin() + static_cast<long>(pos + len));
        tag.whole.assign(swf.begin() + static_cast<long>(start), swf.begin() + static_cast<long>(pos + len));
        pos += len;
        tags.push_back(std::move(tag));
        if (tags.back().code == 0) break;
    }
    return tags;
}

}  // namespace swftest
