/*
 * When the built-in file reader is compiled in, installs an accessor table for the handle that
 * owns the reader's record. Through it the reader loads and clears the handle's atomic flags and
 * reads its first table entry and simulated read speed. It also reaches the throttle balance.
 * Without the reader, installing does nothing.
 */
#include "core/owner_access.h"

#include "core/handle.h"

#ifdef LUMO_HAVE_FILE_READER
#include "io/file_reader.h"
#endif

namespace lumo {

#ifdef LUMO_HAVE_FILE_READER
namespace {

// The acquire load sees flag bits that other threads set with acq_rel updates.
uint32_t owner_flags(LumoHandle* owner) { return __atomic_load_n(&owner->flags, __ATOMIC_ACQUIRE); }
// The IO thread clears the more-loops bit while the decoding thread may set others.
void owner_clear_flags(LumoHandle* owner, uint32_t bits) {
  __atomic_fetch_and(&owner->flags, ~bits, __ATOMIC_ACQ_REL);
}
uint32_t owner_first_entry(LumoHandle* owner) { return state_of(owner)->file.tables.entry(0); }
uint32_t owner_read_speed(LumoHandle* owner) { return state_of(owner)->io.sim_read_speed; }
int32_t* owner_balance(LumoHandle* owner) { return &state_of(owner)->io.throttle_balance; }

const FileReaderOwnerAccess kAccess{owner_flags, owner_clear_flags, owner_first_entry,
                                    owner_read_speed, owner_balance};

}  // namespace

void install_reader_owner_access() { file_reader_set_owner_access(&kAccess); }
#else
void install_reader_owner_access() {}
#endif

}  // namespace lumo
