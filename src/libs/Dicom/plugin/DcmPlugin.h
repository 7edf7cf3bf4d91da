#pragma once
// The plug-in interface of the router, for both sides.
//
// A plug-in is a shared library ending in ".so" in the folder "plugins" beside the program. It
// exports six functions with C linkage (see the typedefs below); the router calls
// getEngineVersion when it examines the library and registerPlugin once when it loads it, and the
// plug-in then registers DatasetHandler objects in the manager's handler registry. From then on
// every dataset received by C-STORE is offered to every handler before it is routed and
// forwarded.
//
// The manager, the registry, the handler interface and the info record cross the library
// boundary by their layout and by the inline members below: a plug-in must be built with these
// declarations, the same compiler and standard library, and link the same shared DCMTK. Plug-ins
// call only inline members (the router's own symbols are not visible to them).
//
// The configuration program lists the plug-ins and, for "Options", loads a plug-in, calls
// showConfigDialog with its own configuration object on its user-interface thread and unloads the
// plug-in again as soon as the call returns. The dialog runs inside the configuration program's
// Qt application: a plug-in with a dialog links the same shared Qt 6 Widgets. Unloading after
// each call is safe only when the plug-in creates its dialog on the stack and runs it modally
// (exec), registers no type with Qt's meta-type registry (no qRegisterMetaType, no queued
// connections carrying its own types), and leaves nothing behind that outlives the call: no
// thread, timer, top-level window or object parented to the application, and no text whose
// characters lie in the library (QStringLiteral shares its static data with every copy, so a copy
// kept by Qt would point into the unloaded library: make texts at run time, e.g.
// QString::fromUtf8). Build it with -fno-gnu-unique so the library really unloads.

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <string>

#include <memory>

class DcmConfiguration;
class DcmDataset;
struct T_ASC_Association;

namespace DcmPlugin {

class Manager;

// Major interface version a plug-in must report in the high byte of getEngineVersion.
constexpr unsigned kEngineMajorVersion = 3;

// The exports of a plug-in library.
extern "C" {
using GetEngineVersionFn = uint16_t (*)();
using GetNameFn = const char* (*)();    // display name, copied at once
using GetVersionFn = const char* (*)(); // version text, copied at once
using HasConfigDialogFn = bool (*)();
using ShowConfigDialogFn = bool (*)(DcmConfiguration* configuration); // configuration program only
using RegisterPluginFn = void (*)(Manager* manager);                  // router only
}

// What a handler is given for one dataset.
struct DatasetInfo {
    int associationId;              // number of the association that received the dataset
    T_ASC_Association* association; // the incoming association
    DcmDataset* dataset;            // the received dataset; changes are routed and forwarded
};

// Implemented by plug-ins. Handlers are called from several association threads at once, each
// with its own dataset. The registry owns every registered handler: at shutdown it calls release
// and then deletes the handler, while the plug-in library is still loaded.
class DatasetHandler {
public:
    virtual ~DatasetHandler() = default;
    // Reserved for the plug-ins' own use; the router never calls them.
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void release() = 0;
    virtual bool canHandle(const DatasetInfo* info) = 0;
    // The result and the out value are the plug-in's business; the router does not read them.
    virtual bool handle(const DatasetInfo* info, uint64_t* out) = 0;
};

// The registered handlers, in registration order.
class HandlerRegistry {
public:
    explicit HandlerRegistry(DcmConfiguration* configuration) : configuration_(configuration) {}
    // Releases and deletes every handler, in registration order; nothing escapes.
    ~HandlerRegistry();
    HandlerRegistry(const HandlerRegistry&) = delete;
    HandlerRegistry& operator=(const HandlerRegistry&) = delete;

    // Called by plug-ins from registerPlugin; the registry takes ownership. Null is ignored.
    void registerHandler(DatasetHandler* handler)
    {
        if (handler != nullptr)
            handlers_.push_back(handler);
    }
    std::size_t getHandlerCount() const { return handlers_.size(); }
    DcmConfiguration* getConfiguration() const { return configuration_; }

    // Offers the dataset to every handler in order: handle() for each whose canHandle() is true.
    // Returns true; an exception of a handler leaves this call (the caller logs it) and the
    // handlers after it are not called. Safe to call from several threads at once.
    bool handleDataset(int associationId, T_ASC_Association* association, DcmDataset* dataset);

private:
    std::list<DatasetHandler*> handlers_;
    DcmConfiguration* configuration_; // not owned
};

// One listed plug-in library.
struct PluginFile {
    std::filesystem::path path; // full path of the library
    std::string name;           // from getName
    std::string version;        // from getVersion
    bool hasConfigDialog = false;
};

// One loaded plug-in library with its exports. Copies share the library; the last copy closes
// it. Copies are made and destroyed on one thread.
class Plugin {
public:
    // Loads the library and resolves the six exports. Throws std::runtime_error: the loader's
    // text when the library does not load, "invalid plugin" when an export is missing or the
    // major version is not 3 (after a WARN), "untrusted plugin location" when the file or its
    // folder may be changed by others (after a WARN).
    explicit Plugin(const std::filesystem::path& path);

    uint16_t getEngineVersion() const { return getEngineVersionFn_(); }
    std::string getName() const;
    std::string getVersion() const;
    bool hasConfigDialog() const { return hasConfigDialogFn_(); }
    bool showConfigDialog(DcmConfiguration* configuration) const { return showConfigDialogFn_(configuration); }
    void registerPlugin(Manager* manager) const { registerPluginFn_(manager); }

private:
    std::shared_ptr<void> module_; // the open library (closed by the last copy)
    GetEngineVersionFn getEngineVersionFn_ = nullptr;
    GetNameFn getNameFn_ = nullptr;
    GetVersionFn getVersionFn_ = nullptr;
    HasConfigDialogFn hasConfigDialogFn_ = nullptr;
    ShowConfigDialogFn showConfigDialogFn_ = nullptr;
    RegisterPluginFn registerPluginFn_ = nullptr;
};

// Lists, loads and keeps the plug-ins, and owns the handler registry. Built and destroyed on one
// thread before and after any association runs; read-only in between.
class Manager {
public:
    explicit Manager(DcmConfiguration* configuration);
    // Releases and deletes every handler first, then closes the libraries.
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Fills `list` (cleared first) with every valid plug-in among the files ending in ".so" in
    // `folder`, in name order. Each library is loaded, examined and closed again. Invalid files
    // are logged at DEBUG and skipped; nothing is thrown.
    static void getPlugins(const std::string& folder, std::list<PluginFile>& list);

    // Loads the plug-in at `path` (once; a second call for the same path only says so) and calls
    // its registerPlugin with this manager. False, with an ERROR, when it cannot be loaded or
    // registerPlugin throws; a plug-in whose registerPlugin threw stays loaded with whatever it
    // registered before.
    bool loadPlugin(const std::string& path);

    HandlerRegistry* getHandlerRegistry() const { return registry_; }
    DcmConfiguration* getConfiguration() const { return configuration_; }
    std::size_t getPluginCount() const { return plugins_.size(); }

private:
    std::map<std::string, Plugin> plugins_;
    DcmConfiguration* configuration_; // not owned
    HandlerRegistry* registry_;       // owned
};

} // namespace DcmPlugin
