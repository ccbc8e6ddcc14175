#include "vorn/migration_audit/component/decompress/archive_blob_inflater/tar_reader.hpp"

#include <algorithm>
#include <cerrno>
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
    std::int64_t value = 0;
    bool any = false;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (INT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + (field[i] - '0');
        any = true;
    }
    for (; i < width; ++i) {
        if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
    }
    return any ? std::optional(value) : std::optional<std::int64_t>(0);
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

// "length key=value\n" records of a pax extended header.
std::map<std::string, std::string> pax_records(const std::string& payload) {
    std::map<std::string, std::string> records;
    std::size_t at = 0;
    while (at < payload.size()) {
        const std::size_t blank = payload.find(' ', at);
        if (blank == std::string::npos) break;
        std::size_t length = 0;
        try {
            length = std::stoul(payload.substr(at, blank - at));
        } catch (const std::exception&) {
            break;
        }
        if (length == 0 || at + length > payload.size()) break;
        const std::string record = payload.substr(blank + 1, at + length - blank - 2);
        const std::size_t equals = record.find('=');
        if (equals != std::string::npos)
            records[record.substr(0, equals)] = record.substr(equals + 1);
        at += length;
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
    std::size_t used = 0;
    std::int64_t value = -1;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
    }
    if (value < 0 || used != text.size()) fail("invalid header");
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

void TarReader::skip(std::int64_t size) {
    const std::int64_t padded = (size + kBlock - 1) / kBlock * kBlock;
    if (padded > 0 && ::gzseek(file_, static_cast<z_off_t>(padded), SEEK_CUR) < 0)
        fail("unexpected end of data");
}

std::optional<TarMember> TarReader::next() {
    std::optional<std::string> long_name;
    std::map<std::string, std::string> pax;
    unsigned char block[kBlock];
    for (;;) {
        if (!read_block(block)) {
            if (at_start_) fail("empty file");
            if (long_name || !pax.empty()) fail("unexpected end of data");
            return std::nullopt;
        }
        at_start_ = false;
        if (std::all_of(block, block + kBlock, [](unsigned char byte) { return byte == 0; }))
            return std::nullopt;
        if (!checksum_matches(block)) fail("invalid header");
        const auto size = field_number(block + 124, 12);
        if (!size) fail("invalid header");
        const char type_flag = static_cast<char>(block[156]);
        if (type_flag == 'L') {
            long_name =
                field_text(reinterpret_cast<const unsigned char*>(read_payload(*size).c_str()),
                           static_cast<std::size_t>(*size));
            continue;
        }
        if (type_flag == 'x') {
            for (auto& [key, value] : pax_records(read_payload(*size))) pax[key] = value;
            continue;
        }
        if (type_flag == 'K' || type_flag == 'g') {
            skip(*size);
            continue;
        }

        TarMember member;
        member.type_flag = type_flag;
        member.kind = kind_of(type_flag);
        member.size = *size;
        member.name = field_text(block, 100);
        const bool posix_ustar = std::memcmp(block + 257, "ustar\0", 6) == 0;
        const std::string prefix = posix_ustar ? field_text(block + 345, 155) : std::string();
        if (!prefix.empty()) member.name = prefix + "/" + member.name;
        if (long_name) member.name = *long_name;
        // Sparse files carry their true name and size in these records, and tar writes
        // the file under that name.
        for (const char* key : {"path", "GNU.sparse.name"}) {
            if (auto found = pax.find(key); found != pax.end()) member.name = found->second;
        }
        std::int64_t stored_size = *size;
        if (auto found = pax.find("size"); found != pax.end())
            stored_size = pax_number(found->second);
        member.size = stored_size;
        if (auto found = pax.find("GNU.sparse.realsize"); found != pax.end())
            member.size = pax_number(found->second);
        // Links, devices, fifos and directories carry no data after their header.
        if (std::string_view("123456").find(type_flag) == std::string_view::npos) skip(stored_size);
        return member;
    }
}

}  // namespace vorn::archive_blob_inflater
