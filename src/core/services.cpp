/*
 * Holds one process-wide table whose entries stay null until set_core_services copies one in.
 */
#include "core/services.h"

namespace lumo {
namespace {
CoreServices g_services{};
}

const CoreServices& core_services() { return g_services; }
void set_core_services(const CoreServices& services) { g_services = services; }

}  // namespace lumo
