/*
 * Wraps one TinyXML document with two ways to reach nodes. The path form walks from the root
 * element to a named section, a named list, then child indices; the node form hands out TiXmlNode
 * pointers. Path getters and the list-item setters only walk existing nodes and return null or do
 * nothing when a step is missing, while the path forms of setAttribute and addChildToChild create
 * the missing root, section and list. load replaces the document and refuses non-regular files and
 * over-deep nesting before TinyXML parses. save renders to memory and hands the bytes to
 * Platform::WriteFileAtomically; the static converters turn attribute texts into bool and int with
 * defaults.
 */
#include "common/XMLParser.h"

#include "platform/DebugOutput.h"
#include "platform/DurableFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Report(const char* text)
{
    Platform::DebugOutput(text);
}

// The deepest element nesting of an XML text, as TinyXML would build it, scanned without
// recursion; it stops counting once `limit` is passed. Comments, CDATA sections, declarations and
// other markup hold no elements; a '>' inside a quoted attribute value does not end a tag. Where
// the text is malformed the scan errs towards more depth, never less.
int ElementNesting(const std::string& text, int limit)
{
    const size_t n = text.size();
    auto startsWith = [&](size_t at, const char* prefix) { return text.compare(at, std::strlen(prefix), prefix) == 0; };
    auto skipPast = [&](size_t from, const char* end) {
        const size_t found = text.find(end, from);
        return found == std::string::npos ? n : found + std::strlen(end);
    };
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    // The loop ends as soon as deepest exceeds limit, so the value returned is then limit + 1 and
    // the rest of the text is not scanned.
    while (i < n && deepest <= limit) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (startsWith(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsWith(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsWith(i, "</")) {
            // An unmatched closing tag cannot drive depth below zero, so stray closers never hide
            // later nesting.
            if (depth > 0)
                --depth;
            i = skipPast(i + 2, ">");
        } else {
            const unsigned char next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
            // Only a name start (a letter, an underscore or a non-ASCII byte) opens an element;
            // "<?xml" and "<!DOCTYPE" fall to the branch below.
            if (!(std::isalpha(next) || next == '_' || next >= 0x80)) {
                // A declaration, a document type or other markup: up to its first '>'.
                i = skipPast(i + 1, ">");
                continue;
            }
            // A start tag: up to the '>' outside quoted values; "/>" closes it at once.
            size_t j = i + 1;
            char lastSignificant = 0;
            bool ended = false;
            while (j < n) {
                const char c = text[j];
                // A quote opens a value only right after '=', so in "<a x='>'>" the quoted '>' is
                // skipped and the last one ends the tag. An unclosed quote runs to the end of the
                // text.
                if ((c == '"' || c == '\'') && lastSignificant == '=') {
                    const size_t close = text.find(c, j + 1);
                    j = close == std::string::npos ? n : close + 1;
                    lastSignificant = c;
                    continue;
                }
                if (c == '>') {
                    ended = true;
                    break;
                }
                // Whitespace is ignored, so "<b />" still sees '/' just before '>' and counts as
                // empty.
                if (!std::isspace(static_cast<unsigned char>(c)))
                    lastSignificant = c;
                ++j;
            }
            // A tag cut off by the end of the text counts as open. Example: "<a><b/></a>" raises
            // depth to 1 at <a>, leaves it at <b/> and lowers it at </a>, giving 1.
            if (!ended || lastSignificant != '/') {
                ++depth;
                deepest = std::max(deepest, depth);
            }
            i = j + 1;
        }
    }
    return deepest;
}

// Child number i of a node, counting every node kind; null when i is out of range.
TiXmlNode* NthChild(const TiXmlNode* node, int i)
{
    if (node == nullptr || i < 0)
        return nullptr;
    // Text and comment nodes are counted, so index i is not the i-th element when the list holds
    // comments.
    TiXmlNode* child = const_cast<TiXmlNode*>(node)->FirstChild();
    for (; child != nullptr && i > 0; --i)
        child = child->NextSibling();
    return child;
}

// First child whose TinyXML value equals name; null when none or name is null.
TiXmlNode* NamedChild(const TiXmlNode* node, const char* name)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    // This matches the first child of any kind with that value, so a comment whose text equals
    // name is found as well.
    return const_cast<TiXmlNode*>(node)->FirstChild(name);
}

int CountChildren(const TiXmlNode* node)
{
    if (node == nullptr)
        return 0;
    int count = 0;
    // All node kinds are counted, as in NthChild, so counts and indices agree.
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
        ++count;
    return count;
}

const char* AttributeOf(const TiXmlNode* node, const char* name)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    const TiXmlElement* element = node->ToElement();
    return element != nullptr ? element->Attribute(name) : nullptr;
}

TiXmlElement* FirstElementChild(const TiXmlDocument* document)
{
    if (document == nullptr)
        return nullptr;
    return const_cast<TiXmlDocument*>(document)->FirstChildElement();
}

// Named child of `parent`, appended as a new element when missing.
TiXmlNode* ChildOrCreate(TiXmlNode* parent, const char* name)
{
    TiXmlNode* child = NamedChild(parent, name);
    // An existing child of that name is reused and never duplicated; a new one goes at the end.
    if (child == nullptr)
        child = parent->InsertEndChild(TiXmlElement(name));
    return child;
}

// ASCII-only case-insensitive comparison (independent of the current locale).
bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<char>(cb - 'a' + 'A');
        if (ca != cb)
            return false;
    }
    // Both strings must end together: "yes" equals "YES", but "YE" against "YES" stops with 'S'
    // left and returns false.
    return *a == *b;
}

// The document as TinyXML's printer writes it into a file (a remembered byte-order mark first).
// Returns 0 or the errno value of the failure.
int RenderDocument(const TiXmlDocument& document, std::string& text)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = ::open_memstream(&buffer, &size);
    if (stream == nullptr)
        return errno;
    document.SaveFile(stream); // always "succeeds"; the stream's state tells the truth
    // Any write error, or a failed close that flushes the last bytes, leaves text unchanged and is
    // reported as ENOMEM.
    const bool failed = std::ferror(stream) != 0;
    const bool closed = std::fclose(stream) == 0;
    if (!failed && closed)
        text.assign(buffer, size);
    // The buffer from open_memstream is freed here whether or not writing worked.
    std::free(buffer);
    return !failed && closed ? 0 : ENOMEM;
}

} // namespace

// document_ is not null after construction. It becomes null only if the allocation in load throws
// after its reset, which is what the null checks below handle.
XMLParser::XMLParser() : document_(new TiXmlDocument())
{
}

XMLParser::~XMLParser() = default;

// ---- Path forms -------------------------------------------------------------------------------

const char* XMLParser::getAttribute(const char* section, const char* name) const
{
    // Example: for <Config><Log level="3"/></Config>, getAttribute("Log", "level") walks the root,
    // then Log, and returns "3". The root's name is not checked, and a missing step yields null.
    const TiXmlNode* node = NamedChild(FirstElementChild(document_.get()), section);
    return AttributeOf(node, name);
}

const char* XMLParser::getAttribute(const char* section, const char* list, int i, const char* name) const
{
    if (i < 0)
        return nullptr;
    const TiXmlNode* node = NamedChild(FirstElementChild(document_.get()), section);
    node = NamedChild(node, list);
    // i counts every child of the list, comments included; an item that is not an element gives
    // null.
    return AttributeOf(NthChild(node, i), name);
}

const char* XMLParser::getAttribute(const char* section, const char* list, int i, int j, const char* name) const
{
    if (i < 0 || j < 0)
        return nullptr;
    const TiXmlNode* node = NamedChild(FirstElementChild(document_.get()), section);
    node = NamedChild(node, list);
    // j indexes the children of list item i and counts them the same way.
    return AttributeOf(NthChild(NthChild(node, i), j), name);
}

int XMLParser::getNumberOfChilds(const char* section, const char* list) const
{
    if (!document_) {
        Report("XMLParser::getNumberOfChilds() error: document not created");
        return 0;
    }
    const TiXmlNode* node = NamedChild(FirstElementChild(document_.get()), section);
    // A missing section or list gives 0, the same as an empty list.
    return CountChildren(NamedChild(node, list));
}

int XMLParser::getNumberOfChilds(const char* section, const char* list, int i) const
{
    if (!document_) {
        Report("XMLParser::getNumberOfChilds() error: document not created");
        return 0;
    }
    if (i < 0)
        return 0;
    const TiXmlNode* node = NamedChild(FirstElementChild(document_.get()), section);
    return CountChildren(NthChild(NamedChild(node, list), i));
}

void XMLParser::setAttribute(const char* section, const char* name, const char* value)
{
    if (!document_) {
        Report("XMLParser::setAttribute() error: document not created");
        return;
    }
    if (section == nullptr || name == nullptr) {
        Report("XMLParser::setAttribute() error: path not consistent");
        return;
    }
    if (value == nullptr) {
        Report("XMLParser::setAttribute() error: no value");
        return;
    }
    // A document with no element gets an unnamed root, which setRootName can name later. The
    // attribute goes onto the section, which is created when missing.
    TiXmlNode* root = getRoot();
    if (root == nullptr)
        root = document_->InsertEndChild(TiXmlElement(""));
    TiXmlNode* node = ChildOrCreate(root, section);
    // If the node found by name is not an element, the call does nothing and reports nothing.
    if (node != nullptr && node->ToElement() != nullptr)
        node->ToElement()->SetAttribute(name, value);
}

void XMLParser::addChildToChild(const char* section, const char* list, const char* childName)
{
    if (!document_) {
        Report("XMLParser::addChildToChild() error: document not created");
        return;
    }
    if (section == nullptr || list == nullptr || childName == nullptr) {
        Report("XMLParser::addChildToChild() error: path not consistent");
        return;
    }
    TiXmlNode* root = getRoot();
    if (root == nullptr)
        root = document_->InsertEndChild(TiXmlElement(""));
    TiXmlNode* node = ChildOrCreate(root, section);
    if (node != nullptr)
        node = ChildOrCreate(node, list);
    // A new child is appended on every call, even when one of that name exists, so repeated calls
    // grow a list whose items are then addressed by index.
    if (node != nullptr)
        node->InsertEndChild(TiXmlElement(childName));
}

void XMLParser::addChildToGrandchild(const char* section, const char* list, int i, const char* name)
{
    if (!document_) {
        Report("XMLParser::addChildToGrandchild() error: document not created");
        return;
    }
    if (i < 0 || name == nullptr)
        return;
    // Unlike the path setters above, nothing is created here: a missing root, section, list or
    // item makes the call do nothing without a report.
    TiXmlNode* node = NamedChild(NamedChild(getRoot(), section), list);
    node = NthChild(node, i);
    if (node != nullptr)
        node->InsertEndChild(TiXmlElement(name));
}

void XMLParser::addAttributeToChildList(const char* section, const char* list, int i, const char* name,
                                        const char* value)
{
    if (!document_) {
        Report("XMLParser::addAttributeToChildList() error: document not created");
        return;
    }
    if (i < 0 || name == nullptr || value == nullptr)
        return;
    // Item i must already exist; its attribute is added or overwritten.
    TiXmlNode* node = NthChild(NamedChild(NamedChild(getRoot(), section), list), i);
    if (node != nullptr && node->ToElement() != nullptr)
        node->ToElement()->SetAttribute(name, value);
}

void XMLParser::addAttributeToChildList(const char* section, const char* list, int i, int j, const char* name,
                                        const char* value)
{
    if (!document_) {
        Report("XMLParser::addAttributeToChildList() error: document not created");
        return;
    }
    if (i < 0 || j < 0 || name == nullptr || value == nullptr)
        return;
    TiXmlNode* node = NthChild(NamedChild(NamedChild(getRoot(), section), list), i);
    // The walk reaches child j of item i and creates nothing on the way.
    node = NthChild(node, j);
    if (node != nullptr && node->ToElement() != nullptr)
        node->ToElement()->SetAttribute(name, value);
}

// ---- Node forms -------------------------------------------------------------------------------

const char* XMLParser::getAttribute(const TiXmlNode* node, const char* name)
{
    return AttributeOf(node, name);
}

void XMLParser::setAttribute(TiXmlNode* node, const char* name, const char* value)
{
    // Only elements carry attributes, so a text or comment node is refused with a report.
    if (node == nullptr || node->ToElement() == nullptr) {
        Report("XMLParser::setAttribute() error: invalid parent");
        return;
    }
    if (name == nullptr) {
        Report("XMLParser::setAttribute() error: path not consistent");
        return;
    }
    if (value == nullptr) {
        Report("XMLParser::setAttribute() error: no value");
        return;
    }
    node->ToElement()->SetAttribute(name, value);
}

TiXmlNode* XMLParser::addChildToChild(TiXmlNode* node, const char* name)
{
    if (node == nullptr) {
        Report("XMLParser::addChildToChild() error: invalid parent");
        return nullptr;
    }
    // Returns the appended element, or null when name is null.
    return _insertElement(node, name);
}

int XMLParser::getNumberOfChilds(const TiXmlNode* node)
{
    return CountChildren(node);
}

TiXmlNode* XMLParser::getChild(TiXmlNode* node, int i)
{
    if (node == nullptr)
        return nullptr;
    // A null node returns null here without the report _getChild would write.
    return _getChild(node, i);
}

TiXmlNode* XMLParser::getChild(TiXmlNode* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    return _getChild(node, name);
}

TiXmlNode* XMLParser::_getChild(TiXmlNode* node, int i)
{
    if (node == nullptr) {
        Report("XMLParser::_getChild() error: parent is NULL");
        return nullptr;
    }
    return NthChild(node, i);
}

TiXmlNode* XMLParser::_getChild(TiXmlNode* node, const char* name)
{
    if (node == nullptr) {
        Report("XMLParser::_getChild() error: parent is NULL");
        return nullptr;
    }
    return NamedChild(node, name);
}

TiXmlNode* XMLParser::_insertElement(TiXmlNode* parent, const char* name)
{
    if (parent == nullptr) {
        Report("XMLParser::_insertElement() error: parent is NULL");
        return nullptr;
    }
    if (name == nullptr)
        return nullptr;
    // TinyXML inserts a copy of the temporary element and returns the node now in the tree, which
    // is the pointer callers keep.
    return parent->InsertEndChild(TiXmlElement(name));
}

// ---- Document ---------------------------------------------------------------------------------

bool XMLParser::load(const char* path)
{
    // The old document is dropped first, so every failure below leaves an empty document and
    // getLoadError says why.
    document_.reset();
    document_.reset(new TiXmlDocument());
    loadError_.clear();
    if (path == nullptr) {
        loadError_ = "no file name";
        return false;
    }

    // Only a regular file: TinyXML takes a directory's or a device's size for the file size, and
    // opening a FIFO would block (hence O_NONBLOCK, which does nothing to a regular file).
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        loadError_ = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // When fstat fails, info stays zeroed and the message falls through to "not a regular file".
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        loadError_ = S_ISDIR(info.st_mode)    ? "a folder, not a file"
                     : S_ISFIFO(info.st_mode) ? "a named pipe (FIFO), not a regular file"
                                              : "not a regular file";
        ::close(fd);
        return false;
    }
    // On success the FILE owns fd, so later failures close it with fclose alone.
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        loadError_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // TinyXML's parser recurses once per element level: a file nested deeper than any
    // configuration would overflow the stack. It is refused before it is parsed.
    std::string text;
    char chunk[8192];
    // The loop stops at end of file and at a read error alike; the whole text is kept in memory
    // for the nesting scan.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, got);
    // ElementNesting stops counting at kMaxElementNesting + 1, so an excess is found without
    // scanning the rest.
    if (ElementNesting(text, kMaxElementNesting) > kMaxElementNesting) {
        char message[128];
        std::snprintf(message, sizeof message, "elements nested deeper than %d levels", kMaxElementNesting);
        loadError_ = message;
        Report((std::string("XMLParser::load() error: ") + message).c_str());
        std::fclose(file);
        return false;
    }
    // The same FILE is rewound for the byte-order-mark check and again for TinyXML, so the file is
    // read from the start three times.
    std::rewind(file);
    // Always UTF-8: &#x..; references become UTF-8 bytes. A file that starts with a byte-order
    // mark is loaded with TinyXML's detection, which takes it as UTF-8 as well and remembers the
    // mark, so that a save writes it again.
    unsigned char head[3] = {0, 0, 0};
    const size_t headLength = std::fread(head, 1, sizeof head, file);
    const bool byteOrderMark = headLength == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    std::rewind(file);
    bool loaded = false;
    try {
        loaded = document_->LoadFile(file, byteOrderMark ? TIXML_ENCODING_UNKNOWN : TIXML_ENCODING_UTF8);
        if (!loaded) {
            loadError_ = document_->ErrorDesc();
            // Row and column are appended only when TinyXML reported a position.
            if (document_->ErrorRow() > 0)
                loadError_ += " (line " + std::to_string(document_->ErrorRow()) + ", column " +
                              std::to_string(document_->ErrorCol()) + ")";
        }
    } catch (const std::exception& e) {
        // An exception thrown while loading becomes a failed load carrying its text.
        loaded = false;
        loadError_ = e.what();
    }
    std::fclose(file);
    // A parse that succeeds but leaves no node still counts as a failure.
    if (loaded && document_->FirstChild() == nullptr) {
        loadError_ = "no XML content";
        return false;
    }
    return loaded;
}

const std::string& XMLParser::getLoadError() const
{
    return loadError_;
}

bool XMLParser::save(const char* path) const
{
    // Every failure returns false with the reason in errno.
    if (!document_ || path == nullptr || *path == '\0') {
        errno = EINVAL;
        return false;
    }
    std::error_code ec;
    std::filesystem::path target(path);
    // Write through a symbolic link to the file it names, so the link stays in place.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) {
        // weakly_canonical resolves the links in the path, so the write goes to the file the link
        // names.
        target = std::filesystem::weakly_canonical(target, ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
    }
    // A missing target passes, because status then reports not_found. An existing folder gives
    // EISDIR, and a device or FIFO gives EINVAL.
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        errno = std::filesystem::is_directory(status) ? EISDIR : EINVAL;
        return false;
    }
    // Owner-only, through a temporary file in the same folder that is synced and renamed over
    // the target.
    int error = 0;
    try {
        std::string text;
        error = RenderDocument(*document_, text);
        if (error == 0)
            error = Platform::WriteFileAtomically(target, text, 0600, true);
    } catch (const std::exception&) {
        // An exception while rendering or writing is reported as ENOMEM.
        error = ENOMEM;
    }
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

const char* XMLParser::getRootName() const
{
    const TiXmlElement* root = getRoot();
    // Null when the document holds no element.
    return root != nullptr ? root->Value() : nullptr;
}

TiXmlElement* XMLParser::getRoot() const
{
    return FirstElementChild(document_.get());
}

void XMLParser::setRootName(const char* name)
{
    if (!document_ || name == nullptr)
        return;
    TiXmlElement* root = getRoot();
    // With no root yet, an element of that name is inserted. Otherwise the first element is
    // renamed in place, including the unnamed root that setAttribute may have made.
    if (root == nullptr) {
        TiXmlNode* inserted = document_->InsertEndChild(TiXmlElement(name));
        root = inserted != nullptr ? inserted->ToElement() : nullptr;
    }
    if (root != nullptr)
        root->SetValue(name);
}

// ---- Value conversions ------------------------------------------------------------------------

bool XMLParser::toBool(const char* text, bool def)
{
    // The configuration reader's first conversion puts the process under the user's locale;
    // once, so that later calls cannot race with other threads' locale-dependent work.
    static const bool localeSet = (std::setlocale(LC_ALL, ""), true);
    (void)localeSet;

    // Example: "yes" and "On" give true and "off" gives false, while "2" or "enabled" return def.
    if (text == nullptr || *text == '\0')
        return def;
    for (const char* yes : {"1", "Y", "YES", "T", "TRUE", "ON"})
        if (EqualsNoCase(text, yes))
            return true;
    for (const char* no : {"0", "N", "NO", "F", "FALSE", "OFF"})
        if (EqualsNoCase(text, no))
            return false;
    return def;
}

int XMLParser::toInt(const char* text, int def, int min, int max)
{
    if (text == nullptr || *text == '\0')
        return def;
    const int savedErrno = errno;
    // Only a leading number counts: "12abc" gives 12 and "abc" gives 0. That 0 is returned when it
    // lies in [min, max], not def.
    long value = std::strtol(text, nullptr, 10); // no digits: 0; overflow: LONG_MIN/LONG_MAX
    // errno is restored so that a range error here does not reach callers that check errno later.
    errno = savedErrno;
    // Example: "5000000000" becomes INT_MAX, so def is returned unless max is INT_MAX.
    if (value > INT_MAX)
        value = INT_MAX;
    else if (value < INT_MIN)
        value = INT_MIN;
    const int result = static_cast<int>(value);
    return (result >= min && result <= max) ? result : def;
}

int XMLParser::toLong(const char* text, int def, int min, int max)
{
    // This takes and returns int, so values are limited to the int range exactly as in toInt.
    return toInt(text, def, min, max);
}

char* XMLParser::boolToText(bool value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return nullptr;
    // snprintf truncates to size - 1 characters and always terminates: size 3 gives "tr".
    std::snprintf(buffer, size, "%s", value ? "true" : "false");
    return buffer;
}

char* XMLParser::intToText(int value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return nullptr;
    // A 12-byte buffer holds any 32-bit int, sign and terminator included.
    std::snprintf(buffer, size, "%d", value);
    return buffer;
}

std::string XMLParser::boolToString(bool value)
{
    // These are the words toBool reads back as true and false.
    return value ? "true" : "false";
}
