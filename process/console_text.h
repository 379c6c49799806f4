#pragma once
// The console shows the UTF-8 the programs write ("°C", Chinese texts):
// Windows consoles start in an old code page; elsewhere nothing to do.

namespace qh {

void UseUtf8Console();

}  // namespace qh
