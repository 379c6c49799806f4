#pragma once
// libmosquitto, loaded when a run publishes. Linked, it and its TLS
// libraries would be loaded by every start of qh7421d-cli, a one-shot read
// too. The header gives the types; the functions come from dlopen. Windows
// links a static libmosquitto without TLS, and Load only fills the functions.

#include <mosquitto.h>

#include "engine/result.h"

namespace qh {

class MosquittoLibrary {
public:
    MosquittoLibrary() = default;
    ~MosquittoLibrary();
    MosquittoLibrary(const MosquittoLibrary&) = delete;
    MosquittoLibrary& operator=(const MosquittoLibrary&) = delete;

    // Loads libmosquitto.so.1 and resolves every function below; a failure
    // (Broker) says why, and then none of them may be called.
    [[nodiscard]] Result<void, Failure> Load();
    bool Loaded() const { return lib_init != nullptr; }

    decltype(&::mosquitto_lib_init) lib_init = nullptr;
    decltype(&::mosquitto_lib_cleanup) lib_cleanup = nullptr;
    decltype(&::mosquitto_new) create = nullptr;
    decltype(&::mosquitto_destroy) destroy = nullptr;
    decltype(&::mosquitto_connect_callback_set) connect_callback_set = nullptr;
    decltype(&::mosquitto_disconnect_callback_set) disconnect_callback_set = nullptr;
    decltype(&::mosquitto_publish_callback_set) publish_callback_set = nullptr;
    decltype(&::mosquitto_int_option) int_option = nullptr;
    decltype(&::mosquitto_username_pw_set) username_pw_set = nullptr;
    decltype(&::mosquitto_will_set) will_set = nullptr;
    decltype(&::mosquitto_tls_set) tls_set = nullptr;
    decltype(&::mosquitto_connect_async) connect_async = nullptr;
    decltype(&::mosquitto_reconnect_async) reconnect_async = nullptr;
    decltype(&::mosquitto_publish) publish = nullptr;
    decltype(&::mosquitto_disconnect) disconnect = nullptr;
    decltype(&::mosquitto_loop) loop = nullptr;
    decltype(&::mosquitto_loop_write) loop_write = nullptr;
    decltype(&::mosquitto_socket) socket = nullptr;
    decltype(&::mosquitto_want_write) want_write = nullptr;
    decltype(&::mosquitto_strerror) strerror = nullptr;
    decltype(&::mosquitto_connack_string) connack_string = nullptr;

private:
    void* handle_ = nullptr;
};

}  // namespace qh
