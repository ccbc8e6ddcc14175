#include "vorn/migration_audit/component/decompress/archive_blob_inflater/tar_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <string_view>

#include "vorn/runtime/errors.hpp"

namespace vorn::archive_blob_inflater {

namespace {

constexpr std::int64_t kBlock = 512;

std::string field_text(const unsigned char* field, std::size_t width) {
    std::size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

// Octal numbers as tar writes them, or the base-256 form used for large values.
std::optional<std::int64_t> field_number(const unsigned char* field, std::size_t width) {
    if (field[0] & 0x80) {
        if (field[0] != 0x80) return std::nullopt;  // negative or beyond 63 bits
        std::int64_t value = 0;
        for (std::size_t i = 1; i < width; ++i) {
            if (value > (INT64_MAX >> 8)) return std::nullopt;
            value = (value << 8) | field[i];
        }
        return value;
    }
    std::size_t i = 0;
    while (i < width && field[i] == ' ') ++i;
    if (i == width) return std::nullopt;  // tar refuses a field of blanks alone
    std::int64_t value = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (INT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + (field[i] - '0');
    }
    for (; i < width; ++i) {
        if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
    }
    return value;
}

bool checksum_matches(const unsigned char* block) {
    const auto stored = field_number(block + 148, 8);
    if (!stored) return false;
    std::int64_t unsigned_sum = 0, signed_sum = 0;
    for (int i = 0; i < kBlock; ++i) {
        const unsigned char byte = (i >= 148 && i < 156) ? ' ' : block[i];
        unsigned_sum += byte;
        signed_sum += static_cast<signed char>(byte);
    }
    return *stored == unsigned_sum || *stored == signed_sum;
}

// "length key=value\n" records of a pax extended header, read strictly: tar stops
// decoding a header at a malformed record and goes on with what it has, so anything but
// well-formed records leaves what tar does open to guessing. No value on a malformed record.
std::optional<std::map<std::string, std::string>> pax_records(const std::string& payload) {
    std::map<std::string, std::string> records;
    std::size_t at = 0;
    while (at < payload.size()) {
        std::size_t digits_end = at;
        while (digits_end < payload.size() && digits_end - at < 8 && payload[digits_end] >= '0' &&
               payload[digits_end] <= '9')
            ++digits_end;
        if (digits_end == at || digits_end >= payload.size() || payload[digits_end] != ' ')
            return std::nullopt;
        const std::size_t length = std::stoul(payload.substr(at, digits_end - at));
        if (length > payload.size() - at) return std::nullopt;
        const std::size_t end = at + length;
        const std::size_t key_start = digits_end + 1;
        if (end <= key_start || payload[end - 1] != '\n') return std::nullopt;
        const std::string_view record(payload.data() + key_start, end - 1 - key_start);
        const std::size_t equals = record.find('=');
        if (equals == 0 || equals == std::string_view::npos || record[0] == ' ' ||
            record.find('\0') != std::string_view::npos)
            return std::nullopt;
        // A later record of the same key wins, as in tar.
        records[std::string(record.substr(0, equals))] = std::string(record.substr(equals + 1));
        at = end;
    }
    return records;
}

TarMember::Kind kind_of(char type_flag) {
    switch (type_flag) {
        case '0':
        case '\0':
        case '7':
            return TarMember::Kind::regular;
        case '5':
            return TarMember::Kind::directory;
        default:
            return TarMember::Kind::other;
    }
}

}  // namespace

TarReader::TarReader(const std::string& path) : path_(path) {
    file_ = ::gzopen(path.c_str(), "rb");
    if (!file_) runtime::raise_os_error(errno ? errno : ENOMEM, path);
    ::gzbuffer(file_, 1 << 17);
}

TarReader::~TarReader() {
    if (file_) ::gzclose(file_);
}

std::int64_t TarReader::pax_number(const std::string& text) const {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text[0] < '0' || text[0] > '9' || error != std::errc() ||
        end != text.data() + text.size())
        fail("invalid extended header");
    return value;
}

void TarReader::fail(const std::string& why) const {
    throw runtime::ValueError(why + ": '" + path_ + "'");
}

bool TarReader::read_block(unsigned char* block) {
    const int got = ::gzread(file_, block, kBlock);
    if (got < 0) {
        int code = 0;
        fail(std::string("damaged compressed data (") + ::gzerror(file_, &code) + ")");
    }
    if (got == 0) {
        int code = Z_OK;
        ::gzerror(file_, &code);
        if (code == Z_BUF_ERROR) fail("unexpected end of data");
        return false;
    }
    if (got != kBlock) fail("unexpected end of data");
    return true;
}

std::string TarReader::read_payload(std::int64_t size) {
    if (size > (1 << 20)) fail("oversized extended header");
    std::string payload;
    unsigned char block[kBlock];
    for (std::int64_t left = size; left > 0; left -= kBlock) {
        if (!read_block(block)) fail("unexpected end of data");
        payload.append(reinterpret_cast<const char*>(block),
                       static_cast<std::size_t>(std::min(left, kBlock)));
    }
    return payload;
}

// Reads the data rather than seeking past it: a member whose data runs past the end of
// the archive is an error here as it is for tar, and no declared size can overflow.
void TarReader::skip(std::int64_t size) {
    const std::int64_t padding = (kBlock - size % kBlock) % kBlock;
    unsigned char buffer[1 << 16];
    for (std::int64_t left : {size, padding}) {
        while (left > 0) {
            const auto chunk = static_cast<unsigned>(std::min<std::int64_t>(left, sizeof buffer));
            const int got = ::gzread(file_, buffer, chunk);
            if (got < 0) {
                int code = 0;
                fail(std::string("damaged compressed data (") + ::gzerror(file_, &code) + ")");
            }
            if (got == 0) fail("unexpected end of data");
            left -= got;
        }
    }
}

// Extended headers are taken only where tar reads them the same way: at most one pax
// header and one long name per member, no global header (tar applies it to every later
// member), no malformed record.
std::optional<TarMember> TarReader::next() {
    std::optional<std::string> long_name;
    bool long_link = false;
    std::optional<std::map<std::string, std::string>> pax;
    unsigned char block[kBlock];
    for (;;) {
        const bool extended = long_name || long_link || pax;
        if (!read_block(block)) {
            if (at_start_) fail("empty file");
            if (extended) fail("unexpected end of data");
            return std::nullopt;
        }
        at_start_ = false;
        if (std::all_of(block, block + kBlock, [](unsigned char byte) { return byte == 0; })) {
            if (extended) fail("unexpected end of data");
            return std::nullopt;
        }
        if (!checksum_matches(block)) fail("invalid header");
        const auto size = field_number(block + 124, 12);
        if (!size) fail("invalid header");
        const char type_flag = static_cast<char>(block[156]);
        if (type_flag == 'L' || type_flag == 'K') {
            const std::string payload = read_payload(*size);
            const bool repeated = type_flag == 'L' ? long_name.has_value() : long_link;
            if (repeated) fail("repeated extended header");
            if (type_flag == 'L') {
                long_name = field_text(reinterpret_cast<const unsigned char*>(payload.c_str()),
                                       payload.size());
            }
            long_link = long_link || type_flag == 'K';
            continue;
        }
        if (type_flag == 'x') {
            if (pax) fail("repeated extended header");
            pax = pax_records(read_payload(*size));
            if (!pax) fail("invalid extended header");
            continue;
        }
        if (type_flag == 'g') fail("global extended header");

        TarMember member;
        member.type_flag = type_flag;
        member.kind = kind_of(type_flag);
        member.name = field_text(block, 100);
        const bool posix_ustar = std::memcmp(block + 257, "ustar\0", 6) == 0;
        const std::string prefix = posix_ustar ? field_text(block + 345, 155) : std::string();
        if (!prefix.empty()) member.name = prefix + "/" + member.name;
        if (long_name) member.name = *long_name;
        std::int64_t stored_size = *size;
        if (pax) {
            if (auto found = pax->find("path"); found != pax->end()) member.name = found->second;
            if (auto found = pax->find("size"); found != pax->end())
                stored_size = pax_number(found->second);
            // Sparse files are written at a size and under a name of their own that only
            // tar's sparse maps tell; a collection archive holds none.
            for (const auto& [key, value] : *pax) {
                if (key.starts_with("GNU.sparse.")) member.kind = TarMember::Kind::other;
            }
        }
        member.size = stored_size;
        // tar takes a plain file whose name ends in "/" for a directory.
        if (member.kind == TarMember::Kind::regular && member.name.ends_with('/'))
            member.kind = TarMember::Kind::other;
        // Hard links carry no data after their header, directories are not read past.
        // Every other kind is refused by the caller on sight, so its data is skipped as
        // tar would.
        if (type_flag != '1' && type_flag != '5') skip(stored_size);
        return member;
    }
}

}  // namespace vorn::archive_blob_inflater
