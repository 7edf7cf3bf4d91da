#pragma once
// The one access layer to XML documents. Everything is addressed by a short, fixed path: the root
// element, a section (child of the root, by name), a list (child of the section, by name), an
// entry (child i of the list) and a sub-entry (child j of the entry); settings are attributes of
// the element reached. Indexes count every child node (elements, comments, text, declarations).
//
// Misuse (no document, a null name or node where one is needed) never throws: it is reported on
// the debugger output channel (Platform::DebugOutput) and the operation does nothing. Nothing is
// written to the router's log. An XMLParser belongs to one thread at a time.

#include <memory>
#include <string>

#include <tinyxml.h>

class XMLParser {
public:
    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // ---- Path forms. Reads never create nodes; a negative index or a missing step gives null/0.

    // Attribute `name` of root/section; null when absent.
    const char* getAttribute(const char* section, const char* name) const;
    // Attribute `name` of entry i of root/section/list; null when absent.
    const char* getAttribute(const char* section, const char* list, int i, const char* name) const;
    // Attribute `name` of sub-entry j of entry i; null when absent.
    const char* getAttribute(const char* section, const char* list, int i, int j, const char* name) const;
    // Number of child nodes of root/section/list; 0 when a step is missing.
    int getNumberOfChilds(const char* section, const char* list) const;
    // Number of child nodes of entry i of root/section/list; 0 when a step is missing.
    int getNumberOfChilds(const char* section, const char* list, int i) const;

    // Sets attribute `name` of root/section; a missing root (with an empty name, see setRootName)
    // and section are created.
    void setAttribute(const char* section, const char* name, const char* value);
    // Appends a new element `childName` as the last child of root/section/list, creating root,
    // section and list when missing. Callers address it by its index among all list children.
    void addChildToChild(const char* section, const char* list, const char* childName);
    // Appends a new element `name` as the last child of entry i; nothing is created on the way.
    void addChildToGrandchild(const char* section, const char* list, int i, const char* name);
    // Sets an attribute of entry i; nothing is created on the way.
    void addAttributeToChildList(const char* section, const char* list, int i, const char* name, const char* value);
    // Sets an attribute of sub-entry j of entry i; nothing is created on the way.
    void addAttributeToChildList(const char* section, const char* list, int i, int j, const char* name,
                                 const char* value);

    // ---- Node forms. Nodes belong to the document that holds them.

    // Attribute `name` of an element node; null for a null node, a non-element or no attribute.
    static const char* getAttribute(const TiXmlNode* node, const char* name);
    // Sets or replaces attribute `name` of an element node.
    static void setAttribute(TiXmlNode* node, const char* name, const char* value);
    // Appends a new element `name` as the last child of the node; returns it, null on failure.
    static TiXmlNode* addChildToChild(TiXmlNode* node, const char* name);
    // Number of child nodes of every kind; 0 for a null node.
    static int getNumberOfChilds(const TiXmlNode* node);
    // Child i (every node kind counts); null for a null node or an index outside [0, count).
    static TiXmlNode* getChild(TiXmlNode* node, int i);
    // First child whose TinyXML value (an element's name, a comment's text) equals `name`.
    static TiXmlNode* getChild(TiXmlNode* node, const char* name);
    // The same lookups without the silent null-node guard: a null node is reported.
    static TiXmlNode* _getChild(TiXmlNode* node, int i);
    static TiXmlNode* _getChild(TiXmlNode* node, const char* name);
    // Inserts a new element `name` as the last child of `parent`; returns it or null.
    static TiXmlNode* _insertElement(TiXmlNode* parent, const char* name);

    // ---- Document.

    // Discards the current document and loads the file into a new one (UTF-8). True when the
    // file is a regular file that parsed and the document has at least one child node (a file
    // with only a declaration loads as true but has no root). A file whose elements nest deeper
    // than kMaxElementNesting is refused before it is parsed (reported on the debug channel).
    // After a failure the new, empty or partial, document stays.
    bool load(const char* path);
    // Why the last load failed, for the user ("a folder, not a file", "elements nested deeper
    // than 64 levels", the parser's error with its line and column, ...); empty after a success.
    const std::string& getLoadError() const;
    // Far above any configuration file (router.xml nests six levels) and far below what the
    // parser's recursion can take.
    static constexpr int kMaxElementNesting = 64;
    // Writes the document to the file, atomically: a temporary file in the same folder (mode
    // 0600) is written, flushed to disk and renamed over the target, so a failure never damages
    // an existing file. The target must be a regular file or absent; a symbolic link is followed.
    // False on any failure; errno then holds the cause.
    bool save(const char* path) const;
    // Name of the root element; null without a root.
    const char* getRootName() const;
    // The root: the first element child of the document; null without one.
    TiXmlElement* getRoot() const;
    // Renames the root element, creating it when the document has none.
    void setRootName(const char* name);

    // ---- Value conversions (no document needed).

    // "1", "Y", "YES", "T", "TRUE", "ON" give true, "0", "N", "NO", "F", "FALSE", "OFF" false
    // (case-insensitive); null, empty or other text gives `def`. The first call sets the
    // process-wide C locale to the user's default.
    static bool toBool(const char* text, bool def);
    // Decimal conversion as the C library reads it (leading blanks, sign, digits up to the first
    // other character; no digits read as 0; overflow saturates). Null or empty text, or a value
    // outside [min, max], gives `def`.
    static int toInt(const char* text, int def, int min, int max);
    static int toLong(const char* text, int def, int min, int max);
    // "true"/"false" or "%d" into the buffer (cut to size, always terminated); null when the
    // buffer is null or size is 0.
    static char* boolToText(bool value, char* buffer, size_t size);
    static char* intToText(int value, char* buffer, size_t size);
    static std::string boolToString(bool value);

private:
    std::unique_ptr<TiXmlDocument> document_;
    std::string loadError_;
};
