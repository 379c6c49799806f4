#include "http/http_listener.h"

#ifndef _WIN32
#include "process/program_modules.h"
#endif

namespace qh {

Result<std::unique_ptr<HttpListener>, Failure> MakeHttpListener(RunState& state, const HttpServerSettings& settings) {
#ifdef _WIN32
    (void)state;
    (void)settings;
    return Failed{Failure{FailureKind::Usage, "the HTTP listener is not built for Windows yet"}};
#else
    using MakeFn = HttpListener* (*)(RunState*, const HttpServerSettings*);
    const Result<std::vector<void*>, Failure> make =
        LoadModule(ModuleCandidates(ProgramDir(nullptr), QStringLiteral("qh7421d-http")), {QStringLiteral("qh_http_make_listener")});
    if (!make)
        return Failed{Failure{FailureKind::Output, "the HTTP listener's module cannot be loaded (" + make.error().text + ")"}};
    return std::unique_ptr<HttpListener>(reinterpret_cast<MakeFn>(make->front())(&state, &settings));
#endif
}

}  // namespace qh
