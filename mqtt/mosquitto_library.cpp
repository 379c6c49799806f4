/*
 * Loads the MQTT library at run time and fills the function pointers through which it is called.
 * Load opens the library, has Resolve look up each name, and keeps the handle only when none is
 * missing. It has to succeed before a pointer is used, and the object has to outlive those calls,
 * as its destructor gives the handle back.
 */
#include "mqtt/mosquitto_library.h"

#include <QStringList>
#include <dlfcn.h>

namespace qh {

namespace {

constexpr const char* kLibraryName = "libmosquitto.so.1";

// Function is deduced from the field passed in, so the cast takes its signature from mosquitto.h;
// dlsym itself checks only the name.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function, QStringList& missing)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    // The name is noted and the search goes on, so that one failure can list every missing
    // function.
    if (!function)
        missing << QString::fromLatin1(name);
    return function != nullptr;
}

}  // namespace

MosquittoLibrary::~MosquittoLibrary()
{
    // Null unless a Load succeeded: without one there is nothing to close.
    if (handle_)
        ::dlclose(handle_);
}

Result<void, Failure> MosquittoLibrary::Load()
{
    // Never unloaded: OpenSSL, loaded with it, keeps handlers until exit.
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // With RTLD_NOW, a symbol the library itself cannot find fails here and not at a later call.
    if (!handle) {
        return Failed{Failure{FailureKind::Broker, "the MQTT library cannot be loaded: " + std::string(::dlerror())}};
    }
    QStringList missing;
    Resolve(handle, "mosquitto_lib_init", lib_init, missing);
    Resolve(handle, "mosquitto_lib_cleanup", lib_cleanup, missing);
    // The fields drop the mosquitto_ prefix, but "new" is a C++ keyword, hence create.
    Resolve(handle, "mosquitto_new", create, missing);
    Resolve(handle, "mosquitto_destroy", destroy, missing);
    Resolve(handle, "mosquitto_connect_callback_set", connect_callback_set, missing);
    Resolve(handle, "mosquitto_disconnect_callback_set", disconnect_callback_set, missing);
    Resolve(handle, "mosquitto_publish_callback_set", publish_callback_set, missing);
    Resolve(handle, "mosquitto_int_option", int_option, missing);
    Resolve(handle, "mosquitto_username_pw_set", username_pw_set, missing);
    Resolve(handle, "mosquitto_will_set", will_set, missing);
    Resolve(handle, "mosquitto_tls_set", tls_set, missing);
    Resolve(handle, "mosquitto_connect_async", connect_async, missing);
    Resolve(handle, "mosquitto_reconnect_async", reconnect_async, missing);
    Resolve(handle, "mosquitto_publish", publish, missing);
    Resolve(handle, "mosquitto_disconnect", disconnect, missing);
    Resolve(handle, "mosquitto_loop", loop, missing);
    Resolve(handle, "mosquitto_loop_write", loop_write, missing);
    Resolve(handle, "mosquitto_socket", socket, missing);
    Resolve(handle, "mosquitto_want_write", want_write, missing);
    Resolve(handle, "mosquitto_strerror", strerror, missing);
    Resolve(handle, "mosquitto_connack_string", connack_string, missing);
    if (!missing.isEmpty()) {
        ::dlclose(handle);
        return Failed{Failure{FailureKind::Broker, QStringLiteral("the MQTT library %1 lacks %2")
                                                       .arg(QLatin1String(kLibraryName), missing.join(QStringLiteral(", ")))
                                                       .toStdString()}};
    }
    // Stored last: the failure path above has already closed its handle, and the destructor must
    // not close it again.
    handle_ = handle;
    return {};
}

}  // namespace qh
