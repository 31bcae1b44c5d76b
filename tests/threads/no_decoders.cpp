// The IO thread's tests move frame bytes only: the core gets no decoders.
#include "core/decoder_ops.h"

namespace lumo {

const DecoderOps& builtin_decoder_ops() {
  static const DecoderOps ops{};
  return ops;
}

// The tests install the services they exercise themselves.
void install_builtin_services() {}

}  // namespace lumo
