#pragma once

namespace tarvelo {

// True once either write hook is set: a transaction keeps its statements for the hooks only then.
bool write_hooks_installed();

}  // namespace tarvelo
