#include "http/http_listener.h"

#ifdef QH_HTTP_LINKED
#include "http/http_server.h"
#else
#include "process/program_modules.h"
#endif

#ifdef QH_HTTP_LINKED
#include "http/web_security.h"
#endif

namespace qh {

Result<std::unique_ptr<HttpListener>, Failure> MakeHttpListener(RunState& state, const HttpServerSettings& settings) {
#ifdef QH_HTTP_LINKED
    return std::unique_ptr<HttpListener>(std::make_unique<HttpServer>(state, settings));
#else
    using MakeFn = HttpListener* (*)(RunState*, const HttpServerSettings*);
    const Result<std::vector<void*>, Failure> make =
        LoadModule(ModuleCandidates(ProgramDir(nullptr), QStringLiteral("qh7421d-http")), {QStringLiteral("qh_http_make_listener")});
    if (!make)
        return Failed{Failure{FailureKind::Output, "the HTTP listener's module cannot be loaded (" + make.error().text + ")"}};
    return std::unique_ptr<HttpListener>(reinterpret_cast<MakeFn>(make->front())(&state, &settings));
#endif
}

Result<void, Failure> CheckWebConfig(const std::string& path) {
#ifdef QH_HTTP_LINKED
    if (Result<std::unique_ptr<WebSecurity>, Failure> loaded = WebSecurity::Load(path); !loaded) return Failed{loaded.error()};
    return {};
#else
    using CheckFn = Result<void, Failure> (*)(const std::string*);
    const Result<std::vector<void*>, Failure> check =
        LoadModule(ModuleCandidates(ProgramDir(nullptr), QStringLiteral("qh7421d-http")), {QStringLiteral("qh_http_check_web_config")});
    if (!check)
        return Failed{Failure{FailureKind::Output, "the HTTP listener's module cannot be loaded (" + check.error().text + ")"}};
    return reinterpret_cast<CheckFn>(check->front())(&path);
#endif
}

}  // namespace qh
