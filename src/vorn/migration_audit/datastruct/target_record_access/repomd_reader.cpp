/*
 * Streams a file through expat in 64 KiB reads and hands each element to a callback as it closes,
 * with its attributes. read_locations builds on this to gather the location elements of a
 * repository index. names_database and database_count pick out which attribute values name a
 * primary or filelists database. Handler failures are held in ReadState and rethrown only after
 * XML_Parse returns.
 */
#include "vorn/migration_audit/datastruct/target_record_access/repomd_reader.hpp"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <vector>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

namespace {

// Lets unique_ptr free the parser on every exit, including a throw.
struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Elements open at the moment, with their attributes, and the error a handler raised:
// it is kept until the parser has returned, since it must not cross the C library.
struct ReadState {
    // Kept so on_end can stop this parser when the callback throws.
    XML_Parser parser = nullptr;
    const std::function<void(const XmlElement&)>* on_end = nullptr;
    std::vector<XmlElement> open;
    std::exception_ptr failure;
};

// expat passes attributes as a null-terminated array of alternating name and value pointers, hence
// the step of two.
void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ReadState*>(data);
    XmlElement element{name, {}};
    for (int i = 0; attributes[i]; i += 2)
        element.attributes.emplace_back(attributes[i], attributes[i + 1]);
    state->open.push_back(std::move(element));
}

void on_end(void* data, const XML_Char*) {
    auto* state = static_cast<ReadState*>(data);
    // Popped before the callback runs, so the open-element stack stays balanced even if it throws.
    XmlElement element = std::move(state->open.back());
    state->open.pop_back();
    try {
        (*state->on_end)(element);
    } catch (...) {
        state->failure = std::current_exception();
        XML_StopParser(state->parser, XML_FALSE);
    }
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void read_xml_elements(const std::string& path,
                       const std::function<void(const XmlElement&)>& handler) {
    // O_CLOEXEC keeps the descriptor out of programs started later.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) runtime::raise_os_error(errno, path);
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    ReadState state{parser.get(), &handler, {}, nullptr};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    std::vector<char> chunk(1 << 16);
    for (;;) {
        ssize_t got = ::read(file.fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) runtime::raise_os_error(errno, path);
        // A zero-byte read ends the input, and passing isFinal lets expat reject a truncated
        // document.
        const bool last = got == 0;
        const XML_Status status =
            XML_Parse(parser.get(), chunk.data(), static_cast<int>(got), last);
        // Checked first because a stopped parser also returns an error status, which would hide
        // the callback's own exception.
        if (state.failure) std::rethrow_exception(state.failure);
        if (status != XML_STATUS_OK) {
            // A web page in the index's place is the usual cause: name the file.
            throw runtime::ValueError(
                path + " is no repository index: " +
                std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + ": line " +
                std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(parser.get())));
        }
        if (last) return;
    }
}

std::vector<XmlElement> read_locations(const std::string& path) {
    std::vector<XmlElement> locations;
    read_xml_elements(path, [&](const XmlElement& element) {
        // This is a substring test on the element name, so any name containing "location" is
        // taken.
        if (element.name.find("location") != std::string::npos) locations.push_back(element);
    });
    return locations;
}

// "primary.sqlite.bz2" matches, while "primary.xml.gz" does not.
bool names_database(const std::string& value) {
    return value.find("primary.sqlite") != std::string::npos ||
           value.find("filelists.sqlite") != std::string::npos;
}

std::size_t database_count(const std::vector<XmlElement>& locations) {
    std::size_t count = 0;
    for (const auto& element : locations) {
        for (const auto& [attribute, value] : element.attributes)
            count += names_database(runtime::strip(value)) ? 1 : 0;
    }
    return count;
}

}  // namespace vorn::target_record_access
