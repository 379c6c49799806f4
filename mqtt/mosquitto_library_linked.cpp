/*
 * Fills the table of function pointers through which MqttConnection calls libmosquitto with the
 * addresses of functions linked into the program. MqttConnection::Configure() runs Load() while
 * Loaded() is still false, before its first call through the table.
 */
#include "mqtt/mosquitto_library.h"

namespace qh {

MosquittoLibrary::~MosquittoLibrary() = default;

Result<void, Failure> MosquittoLibrary::Load()
{
    lib_init = &::mosquitto_lib_init;
    lib_cleanup = &::mosquitto_lib_cleanup;
    create = &::mosquitto_new;
    destroy = &::mosquitto_destroy;
    connect_callback_set = &::mosquitto_connect_callback_set;
    disconnect_callback_set = &::mosquitto_disconnect_callback_set;
    publish_callback_set = &::mosquitto_publish_callback_set;
    int_option = &::mosquitto_int_option;
    username_pw_set = &::mosquitto_username_pw_set;
    will_set = &::mosquitto_will_set;
    tls_set = &::mosquitto_tls_set;
    connect_async = &::mosquitto_connect_async;
    reconnect_async = &::mosquitto_reconnect_async;
    publish = &::mosquitto_publish;
    disconnect = &::mosquitto_disconnect;
    loop = &::mosquitto_loop;
    loop_write = &::mosquitto_loop_write;
    socket = &::mosquitto_socket;
    want_write = &::mosquitto_want_write;
    strerror = &::mosquitto_strerror;
    connack_string = &::mosquitto_connack_string;
    // Linking has already resolved the symbols, so there is no failure to report here.
    return {};
}

}  // namespace qh
