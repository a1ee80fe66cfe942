#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/ArgumentTypes.h"

namespace Fm3
{

// A reflected function's signature ("int get()", "void set(int i)") parsed
// against the argument types. A text that does not parse is logged and the
// signature keeps what was parsed before the failure.
class MethodSignature
{
public:
    struct Argument
    {
        int type = -1;
        int alias = 0;
    };

    explicit MethodSignature(const char* text);

    bool IsValid() const { return valid; }
    const String& GetName() const { return name; }
    int GetReturnType() const { return returnType; }
    int GetReturnAlias() const { return returnAlias; }
    int GetArgumentCount() const { return arguments.GetQuantity(); }
    const Argument& GetArgument(int index) const { return arguments[index]; }

private:
    bool Parse(const String& text);

    String name;
    int returnType;
    int returnAlias;
    Array<Argument> arguments;
    bool valid;
};

} // namespace Fm3
