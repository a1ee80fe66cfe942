// Fuzzes the XML loader with its include expansion over an in-memory file
// access: the input is up to four files, "a.xml" to "d.xml", cut apart at
// each line "--8<--". "a.xml" is loaded; its includes may name the others,
// themselves, or files that do not exist. The expanded document is printed,
// as the loaders walk it.

#include "FuzzSeeds.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/services/files/FileIO.h"
#include "engine/runtime/system/XmlLoading.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

using namespace Fm3;

namespace
{

const char* const Separator = "\n--8<--\n";

class MemoryFileIO : public FileIO
{
public:
    std::map<std::string, std::string> files;

    bool Load(const String& name, char*& data, int& length) override
    {
        auto it = files.find(name.GetText());
        if (it == files.end())
            return false;
        length = static_cast<int>(it->second.size());
        data = static_cast<char*>(SystemCalls::Allocate(it->second.size() + 1));
        std::memcpy(data, it->second.data(), it->second.size());
        data[length] = '\0';
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Main::Initialize();
    const std::string sep = Separator;
    const std::string seeds[] = {
        "<?xml version=\"1.0\"?>\n<config><value name=\"x\">1</value></config>",
        "<root><include src=\"b.xml\"/><item/></root>" + sep + "<part a=\"1\"/><part a=\"2\"/>",
        "<root><include src=\"b.xml\"/></root>" + sep + "<b><include src=\"c.xml\"/></b>" + sep +
            "<c><include src=\"a.xml\"/></c>",
        "<root><include src=\"b.xml\" edition=\"full\"/><include/></root>" + sep + "<!-- nothing -->",
        "<root><include src=\"b.xml\"/><include src=\"b.xml\"/></root>" + sep +
            "<b><include src=\"c.xml\"/><include src=\"c.xml\"/></b>" + sep + "<c>&amp;&lt;&#65;</c>",
    };
    int n = 0;
    for (const std::string& seed : seeds)
        FuzzSeeds::Write("xml" + std::to_string(n++) + ".txt", seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    Pointer<MemoryFileIO> files(new MemoryFileIO);
    std::size_t start = 0;
    for (char name = 'a'; name <= 'd' && start <= input.size(); ++name)
    {
        std::size_t end = input.find(Separator, start);
        if (end == std::string::npos || name == 'd')
            end = input.size();
        files->files[std::string(1, name) + ".xml"] = input.substr(start, end - start);
        start = end + std::strlen(Separator);
    }
    TiXmlDocument* document = LoadXmlDocument(String("a.xml"), files.Get(), nullptr);
    if (document)
    {
        TiXmlPrinter printer;
        document->Accept(&printer);
        delete document;
    }
    return 0;
}
