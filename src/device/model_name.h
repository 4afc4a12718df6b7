// The model name as the rest of the library asks for it, with the context
// of the exported call (src/core/context.h).
#ifndef LIB3G_DEVICE_MODEL_NAME_H
#define LIB3G_DEVICE_MODEL_NAME_H

#include "core/context.h"
#include "core/exchange.h"

namespace lib3g {

// get_card_model_name.
int card_model_name(const ModemContext &c, char *name, Wait wait);

}  // namespace lib3g

#endif  // LIB3G_DEVICE_MODEL_NAME_H
