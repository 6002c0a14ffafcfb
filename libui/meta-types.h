// The value types that larkspan-ui's queued signals carry, declared to Qt's
// meta-type system. Qt drops a queued call whose argument type is not
// registered, with a warning only: each class whose signals carry one of
// these registers it (qRegisterMetaType) in its constructor, before any
// connection can queue a call.
#pragma once

#include <QMetaType>

#include "lib/protocol/object.h"

Q_DECLARE_METATYPE(PObject)

#include "lib/ustring/ustring.h"

// The wizard's folder names and paths (wizard-manager.h).
Q_DECLARE_METATYPE(ustring)
