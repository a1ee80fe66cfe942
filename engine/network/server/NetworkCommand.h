#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{

// One command of a server batch: its word, its named parameters in sending
// order and, once answered, the answer columns of its reply line (the name
// and error-code columns are not kept). A value record, copied whole.
class NetworkCommand
{
public:
    NetworkCommand() = default;
    explicit NetworkCommand(const String& name);

    // The shared empty command that look-ups answer when they find nothing.
    static NetworkCommand& GetEmpty();

    const String& GetName() const { return name; }
    void SetName(const String& commandName) { name = commandName; }

    void AddParameter(const String& parameterName, const std::u16string& value);
    // The value is widened one unit per byte.
    void AddParameterString(const String& parameterName, const String& value);
    // The value in decimal.
    void AddParameterInt(const String& parameterName, int value);

    int GetParameterQuantity() const { return parameterNames.GetQuantity(); }
    const String& GetParameterName(int index) const { return parameterNames[index]; }
    const std::u16string& GetParameterValue(int index) const { return parameterValues[index]; }

    int GetColumnQuantity() const { return columns.GetQuantity(); }
    // Empty outside the columns.
    std::u16string GetColumnText(int index) const;
    // The column as ASCII ('?' for what is not).
    String GetColumnString(int index) const;
    // The leading decimal number of the column, 0 when there is none.
    int GetColumnInt(int index) const;
    void AddColumn(const std::u16string& text) { columns.Append(text); }
    void SetColumns(const Array<std::u16string>& answer) { columns = answer; }
    const Array<std::u16string>& GetColumns() const { return columns; }

    // True when both are the same object.
    bool IsSame(const NetworkCommand& other) const { return this == &other; }

private:
    String name;
    Array<String> parameterNames;
    Array<std::u16string> parameterValues;
    Array<std::u16string> columns;
};

} // namespace Fm3
