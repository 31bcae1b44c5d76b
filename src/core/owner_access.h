// Gives the built-in file reader what it needs of the handle that owns its record.
#pragma once

namespace lumo {
void install_reader_owner_access();
}
