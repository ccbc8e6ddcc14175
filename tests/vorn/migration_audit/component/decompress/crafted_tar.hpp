#pragma once
// Tar archives written header by header, for layouts that no tar program writes on
// request: repeated or global extended headers, malformed pax records, base-256 sizes.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::inflate_test {

class CraftedTar {
  public:
    // A member header; size_field replaces the octal size of data when given (12 bytes).
    CraftedTar& member(const std::string& name, char type, const std::string& data = {},
                       const std::string& size_field = {}) {
        header(name, type, data.size(), size_field);
        add_data(data);
        return *this;
    }
    // A pax header ('x' or 'g') holding the given "key=value" records.
    CraftedTar& pax(char type, const std::vector<std::string>& records) {
        std::string payload;
        for (const auto& record : records) payload += pax_record(record);
        return raw(type, payload);
    }
    // An extended header ('x', 'g', 'L') holding payload as it is.
    CraftedTar& raw(char type, const std::string& payload) {
        return member(type == 'L' ? "././@LongLink" : "PaxHeaders/x", type, payload);
    }
    // Data without a header, padded to whole blocks.
    CraftedTar& add_data(const std::string& data) {
        bytes_ += data;
        bytes_.append((512 - data.size() % 512) % 512, '\0');
        return *this;
    }

    // Writes the archive gzip-compressed, with the two zero blocks that end it.
    void write(const std::filesystem::path& path) const {
        const std::string all = bytes_ + std::string(1024, '\0');
        gzFile file = ::gzopen(path.c_str(), "wb");
        if (!file || ::gzwrite(file, all.data(), static_cast<unsigned>(all.size())) <= 0)
            throw std::runtime_error("cannot write " + path.string());
        ::gzclose(file);
    }

    // The 12-byte base-256 form of value.
    static std::string base256(std::uint64_t value) {
        std::string field(12, '\0');
        field[0] = static_cast<char>(0x80);
        for (int i = 11; i > 0 && value; --i, value >>= 8)
            field[i] = static_cast<char>(value & 0xFF);
        return field;
    }

    // "length key=value\n" with the length counting itself.
    static std::string pax_record(const std::string& key_value) {
        std::size_t length = key_value.size() + 3;
        while (std::to_string(length).size() + key_value.size() + 2 != length) ++length;
        return std::to_string(length) + " " + key_value + "\n";
    }

  private:
    void header(const std::string& name, char type, std::size_t size,
                const std::string& size_field) {
        std::string block(512, '\0');
        block.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
        block.replace(100, 7, "0000644");
        block.replace(108, 7, "0000000");
        block.replace(116, 7, "0000000");
        char octal[13];
        std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
        block.replace(124, 12, size_field.empty() ? std::string(octal, 12) : size_field);
        block.replace(136, 11, "00000000000");
        block.replace(148, 8, "        ");
        block[156] = type;
        block.replace(257, 8,
                      std::string("ustar\0"
                                  "00",
                                  8));
        unsigned sum = 0;
        for (unsigned char byte : block) sum += byte;
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%06o", sum);
        block.replace(148, 7, std::string(checksum, 7));
        bytes_ += block;
    }

    std::string bytes_;
};

}  // namespace vorn::inflate_test
