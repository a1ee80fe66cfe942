/*
 * Translates Direct3D shader assembly into ARB program text and wraps that text in a shader token
 * stream, from which ReadProgram takes it back. Run feeds the source through line by line: the
 * first line with content chooses the profile, and later ones go to Line, which adds ARB
 * instructions to the body. On the way, the register helpers collect the constants, temporaries
 * and inputs in use. Those declarations must stand before the instructions but are complete only
 * after the last line, so the program is put together at the end. Errors gather with line numbers,
 * and a single one means no code.
 */
#include "compat/d3d9/ShaderAssembler.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace Fm3
{

namespace
{

// Second word of the comment block, by which ReadProgram tells a block holding ARB text from an
// ordinary comment.
constexpr DWORD ProgramTag = 0x50425241u; // "ARBP"
constexpr DWORD EndToken = 0x0000FFFFu;
// Low half of a comment token; the upper half carries the number of words that follow it.
constexpr DWORD CommentOpcode = 0x0000FFFEu;

enum class Profile
{
    Vertex,
    Pixel1,
    Pixel2
};

// One instruction that maps onto one ARB instruction.
struct Instruction
{
    // Lower case and without modifiers, because Line lowers the opcode and strips _sat and _pp
    // before the lookup.
    const char* name;
    const char* arb;
    // Does not count the destination: add has 2 here and takes three operands.
    int sources;
    // Every source reads one component (replicated).
    bool scalar;
    // Which profiles accept the instruction. The pixel1 flag covers 1.1 to 1.4 alike.
    bool vertex;
    bool pixel1;
    bool pixel2;
};

// Texture instructions are missing here because Line handles them before it searches this table.
// Note that exp and log become EX2 and LG2, while the vertex-only expp and logp become EXP and
// LOG.
const Instruction Instructions[] = {
    {"add", "ADD", 2, false, true, true, true},   {"sub", "SUB", 2, false, true, true, true},
    {"mul", "MUL", 2, false, true, true, true},   {"mad", "MAD", 3, false, true, true, true},
    {"mov", "MOV", 1, false, true, true, true},   {"dp3", "DP3", 2, false, true, true, true},
    {"dp4", "DP4", 2, false, true, true, true},   {"lrp", "LRP", 3, false, false, true, true},
    {"max", "MAX", 2, false, true, false, true},  {"min", "MIN", 2, false, true, false, true},
    {"rcp", "RCP", 1, true, true, false, true},   {"rsq", "RSQ", 1, true, true, false, true},
    {"exp", "EX2", 1, true, true, false, true},   {"log", "LG2", 1, true, true, false, true},
    {"pow", "POW", 2, true, true, false, true},   {"frc", "FRC", 1, false, true, false, true},
    {"abs", "ABS", 1, false, true, false, true},  {"crs", "XPD", 2, false, true, false, true},
    {"cmp", "CMP", 3, false, false, false, true}, {"dst", "DST", 2, false, true, false, false},
    {"lit", "LIT", 1, false, true, false, false}, {"expp", "EXP", 1, true, true, false, false},
    {"logp", "LOG", 1, true, true, false, false}, {"sge", "SGE", 2, false, true, false, false},
    {"slt", "SLT", 2, false, true, false, false},
};

// The casts to unsigned char matter: isspace is undefined for negative char values.
std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "r12" -> ("r", 12); a name without digits has index -1.
bool SplitRegister(const std::string& name, std::string& kind, int& index)
{
    std::size_t digits = name.size();
    // Walks back over the trailing digits: for "c12" it stops at 1, leaving kind "c" and index 12.
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    kind = name.substr(0, digits);
    // A bare number such as "12" has no kind and is refused.
    if (kind.empty())
        return false;
    for (char c : kind)
    {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    }
    if (digits == name.size())
    {
        index = -1;
        return true;
    }
    // Three digits cover the highest register accepted here, c255, and keep atoi well within the
    // range of int.
    if (name.size() - digits > 3)
        return false;
    index = std::atoi(name.c_str() + digits);
    return true;
}

// x, y, z, w for xyzw or rgba; -1 for anything else.
int Component(char c)
{
    switch (c)
    {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

const char ComponentNames[] = "xyzw";

// State for translating one source text. Nothing resets the members, so each text needs a fresh
// object. Version must succeed before Line is called, since profile and minor decide which
// registers and instructions are valid.
class Translation
{
public:
    explicit Translation(std::string& errors) : errors(errors) {}

    bool Run(const std::string& text, std::vector<DWORD>& code);

private:
    void Fail(const char* format, const std::string& detail = std::string());
    bool Version(const std::string& line);
    void Line(const std::string& line);
    void Declaration(const std::string& usage, const std::vector<std::string>& operands);
    void Definition(const std::vector<std::string>& operands);
    // The ARB form of a destination or a source operand; empty after an
    // error.
    std::string Destination(const std::string& operand);
    std::string Source(const std::string& operand, bool scalar);
    std::string Register(const std::string& name, bool destination);
    void Emit(const std::string& instruction) { body.push_back(instruction + ";"); }

    // Belongs to the caller and must outlive this object; Fail appends to it.
    std::string& errors;
    // Counts from 1 and includes blank and comment lines, so messages match the numbering of the
    // source text.
    int lineNumber = 0;
    // Once set it stays set. Run goes on to later lines to collect more errors and tests this
    // before building any output.
    bool failed = false;
    Profile profile = Profile::Vertex;
    int major = 0;
    // Also separates ps_1_4 from the earlier pixel 1.x versions, whose texture instructions and t
    // registers work differently.
    int minor = 0;
    // Number of a declared v register to its ARB attribute, for vertex programs.
    std::map<int, std::string> vertexInputs;
    // Number of a declared s register to its ARB texture target, for ps_2_0.
    std::map<int, std::string> samplers;
    // Constants fixed by def. They are named d0, d1 and so on in the output, apart from the
    // program.local entries that other constants read.
    std::map<int, std::array<float, 4>> definitions;
    // A set, so a register used many times is declared once.
    std::set<int> temporaries;
    // Pixel 1.x: the texture registers that hold a value.
    std::set<int> loadedTextures;
    // Instructions in source order, held back until the declarations that go before them are
    // known.
    std::vector<std::string> body;
};

// The format may hold one %s for the detail; without one the detail is ignored. A message longer
// than the buffer is cut, which bounds what an overlong operand can add.
void Translation::Fail(const char* format, const std::string& detail)
{
    failed = true;
    char line[256];
    std::snprintf(line, sizeof line, format, detail.c_str());
    errors += "line " + std::to_string(lineNumber) + ": " + line + "\n";
}

bool Translation::Version(const std::string& line)
{
    std::string version = Lower(line);
    // Makes "vs.1.1" and "vs_1_1" the same name.
    for (char& c : version)
    {
        if (c == '.')
            c = '_';
    }
    struct Known
    {
        const char* name;
        Profile profile;
        int major;
        int minor;
    };
    const Known known[] = {{"vs_1_1", Profile::Vertex, 1, 1}, {"vs_2_0", Profile::Vertex, 2, 0},
                           {"ps_1_1", Profile::Pixel1, 1, 1}, {"ps_1_2", Profile::Pixel1, 1, 2},
                           {"ps_1_3", Profile::Pixel1, 1, 3}, {"ps_1_4", Profile::Pixel1, 1, 4},
                           {"ps_2_0", Profile::Pixel2, 2, 0}};
    for (const Known& k : known)
    {
        if (version == k.name)
        {
            profile = k.profile;
            major = k.major;
            minor = k.minor;
            return true;
        }
    }
    Fail("unknown shader version '%s'", line);
    return false;
}

// Gives the ARB name of a bare register, without sign, mask or swizzle. It fails when the profile
// has no such register or when it cannot be used in the wanted direction. An empty result means
// the error has been reported, so callers just pass it on.
std::string Translation::Register(const std::string& name, bool destination)
{
    std::string kind;
    int index = 0;
    if (!SplitRegister(name, kind, index))
    {
        Fail("'%s' is no register", name);
        return {};
    }
    if (kind == "r" && index >= 0 && index < 32)
    {
        // Reads count as well as writes, because ARB needs a TEMP declaration for each temporary
        // that is named.
        temporaries.insert(index);
        return "r" + std::to_string(index);
    }
    if (kind == "c" && index >= 0 && index < 256 && !destination)
    {
        // Looked up while the line is being translated, so a def has to come before the
        // instructions that use its constant. After "def c5, ..." a read of c5 gives d5; without
        // it, program.local[5].
        if (definitions.count(index))
            return "d" + std::to_string(index);
        return "program.local[" + std::to_string(index) + "]";
    }
    if (profile == Profile::Vertex)
    {
        if (kind == "v" && index >= 0 && !destination)
        {
            // Inputs have no fixed meaning by number; the dcl line must already have bound this
            // one.
            const auto found = vertexInputs.find(index);
            if (found != vertexInputs.end())
                return found->second;
            Fail("input '%s' is not declared", name);
            return {};
        }
        if (destination)
        {
            if (kind == "opos" && index < 0)
                return "result.position";
            if (kind == "od" && (index == 0 || index == 1))
                return index == 0 ? "result.color" : "result.color.secondary";
            if (kind == "ot" && index >= 0 && index < 8)
                return "result.texcoord[" + std::to_string(index) + "]";
            if (kind == "ofog" && index < 0)
                return "result.fogcoord";
            if (kind == "opts" && index < 0)
                return "result.pointsize";
        }
    }
    else
    {
        if (kind == "v" && (index == 0 || index == 1) && !destination)
            return index == 0 ? "fragment.color.primary" : "fragment.color.secondary";
        // In ps_2_0 a t register is a read-only coordinate input. In 1.1 to 1.3 it is a temporary
        // that tex or texcoord must fill before it is read. In 1.4 neither case applies and the
        // error below is reported; texld and texcrd take their t operand without coming through
        // here.
        if (kind == "t" && index >= 0 && index < 8)
        {
            if (profile == Profile::Pixel2 && !destination)
                return "fragment.texcoord[" + std::to_string(index) + "]";
            if (profile == Profile::Pixel1 && minor < 4)
            {
                if (!destination && !loadedTextures.count(index))
                {
                    Fail("texture register '%s' is read before it is loaded", name);
                    return {};
                }
                return "t" + std::to_string(index);
            }
        }
        if (kind == "oc" && index == 0 && destination && profile == Profile::Pixel2)
            return "result.color";
    }
    // Reached by each combination not matched above, such as writing to a c register.
    Fail(destination ? "'%s' cannot be written" : "'%s' cannot be read", name);
    return {};
}

// Turns a register with an optional write mask into its ARB form, so "r0.rgb" becomes "r0.xyz". An
// empty string means an error was reported.
std::string Translation::Destination(const std::string& operand)
{
    const std::size_t dot = operand.find('.');
    const std::string name = operand.substr(0, dot);
    std::string arb = Register(name, true);
    if (arb.empty() || dot == std::string::npos)
        return arb;
    const std::string mask = operand.substr(dot + 1);
    std::string written;
    int last = -1;
    for (char c : mask)
    {
        const int component = Component(c);
        // One test catches three mistakes. An unknown letter gives -1, which is never above last;
        // a repeated letter equals last; and one out of order, such as x after y in "yx", is below
        // it.
        if (component <= last)
        {
            Fail("bad write mask '%s'", mask);
            return {};
        }
        last = component;
        written += ComponentNames[component];
    }
    // A dot with nothing after it.
    if (written.empty())
    {
        Fail("bad write mask '%s'", mask);
        return {};
    }
    // A full mask is the same as none and is dropped.
    return written == "xyzw" ? arb : arb + "." + written;
}

// Turns a source with optional minus sign and swizzle into its ARB form. With scalar set the
// result names exactly one component; otherwise it has no swizzle, one letter or four, the forms
// ARB accepts. An empty string means an error was reported.
std::string Translation::Source(const std::string& operand, bool scalar)
{
    std::string rest = operand;
    std::string sign;
    if (!rest.empty() && rest[0] == '-')
    {
        sign = "-";
        // The trim allows a space after the minus sign.
        rest = Trim(rest.substr(1));
    }
    const std::size_t dot = rest.find('.');
    const std::string name = rest.substr(0, dot);
    std::string arb = Register(name, false);
    if (arb.empty())
        return arb;
    std::string swizzle;
    if (dot != std::string::npos)
    {
        const std::string letters = rest.substr(dot + 1);
        if (letters.empty() || letters.size() > 4)
        {
            Fail("bad swizzle '%s'", letters);
            return {};
        }
        for (char c : letters)
        {
            const int component = Component(c);
            if (component < 0)
            {
                Fail("bad swizzle '%s'", letters);
                return {};
            }
            swizzle += ComponentNames[component];
        }
    }
    if (scalar)
    {
        // One component; the last one when none is named.
        if (swizzle.empty())
            swizzle = "w";
        // Repeats of one letter are fine, so "r1.xx" passes and is cut to "r1.x", while "r1.xy" is
        // refused.
        if (swizzle.find_first_not_of(swizzle[0]) != std::string::npos)
        {
            Fail("'%s' needs one component", operand);
            return {};
        }
        return sign + arb + "." + swizzle.substr(0, 1);
    }
    if (swizzle.size() == 1 || swizzle.empty() || swizzle.find_first_not_of(swizzle[0]) == std::string::npos)
        return sign + arb + (swizzle.empty() ? "" : "." + swizzle.substr(0, 1));
    // A short swizzle repeats its last letter: "c3.xy" becomes "program.local[3].xyyy".
    while (swizzle.size() < 4)
        swizzle += swizzle.back();
    return sign + arb + (swizzle == "xyzw" ? "" : "." + swizzle);
}

// Records what a register stands for and emits no instruction. In a vertex program the usage picks
// the ARB attribute, in ps_2_0 it picks the texture target of a sampler, and pixel 1.x has no
// declarations.
void Translation::Declaration(const std::string& usage, const std::vector<std::string>& operands)
{
    if (operands.size() != 1)
    {
        Fail("dcl takes one register");
        return;
    }
    std::string target = operands[0];
    const std::size_t dot = target.find('.');
    // A mask, as in "dcl t0.xy", is dropped because the binding applies to the whole register.
    target = target.substr(0, dot);
    std::string kind;
    int index = 0;
    if (!SplitRegister(target, kind, index) || index < 0)
    {
        Fail("'%s' is no register", operands[0]);
        return;
    }
    if (profile == Profile::Vertex)
    {
        if (kind != "v")
        {
            Fail("'%s' cannot be declared", operands[0]);
            return;
        }
        std::string base;
        int usageIndex = 0;
        if (!SplitRegister(usage, base, usageIndex))
        {
            Fail("unknown usage '%s'", usage);
            return;
        }
        // A usage without a number means the first one, so "color" equals "color0".
        if (usageIndex < 0)
            usageIndex = 0;
        std::string binding;
        if (base == "position" && usageIndex == 0)
            binding = "vertex.position";
        else if (base == "normal" && usageIndex == 0)
            binding = "vertex.normal";
        else if (base == "color" && usageIndex < 2)
            binding = usageIndex == 0 ? "vertex.color" : "vertex.color.secondary";
        else if (base == "texcoord" && usageIndex < 8)
            binding = "vertex.texcoord[" + std::to_string(usageIndex) + "]";
        else if (base == "fog" && usageIndex == 0)
            binding = "vertex.fogcoord";
        // No binding was chosen, either because the usage is unknown or because its number is too
        // high, such as texcoord8.
        if (binding.empty())
        {
            Fail("usage '%s' has no vertex program input", usage);
            return;
        }
        // Declaring the same register again replaces its earlier binding.
        vertexInputs[index] = binding;
        return;
    }
    if (profile == Profile::Pixel2)
    {
        if (kind == "s")
        {
            const std::string targets[][2] = {{"2d", "2D"}, {"cube", "CUBE"}, {"volume", "3D"}};
            for (const auto& t : targets)
            {
                if (usage == t[0])
                {
                    samplers[index] = t[1];
                    return;
                }
            }
            Fail("unknown sampler type '%s'", usage);
            return;
        }
        // Accepted without recording anything: Register maps t and v straight to ARB's built-in
        // fragment inputs.
        if (usage.empty() && (kind == "t" || kind == "v"))
            return;
    }
    Fail("'%s' cannot be declared", operands[0]);
}

void Translation::Definition(const std::vector<std::string>& operands)
{
    std::string kind;
    int index = 0;
    if (operands.size() != 5 || !SplitRegister(operands[0], kind, index) || kind != "c" || index < 0 ||
        index >= 256)
    {
        Fail("def takes a constant register and four numbers");
        return;
    }
    std::array<float, 4> values{};
    for (int i = 0; i < 4; ++i)
    {
        const std::string& number = operands[static_cast<std::size_t>(i) + 1];
        char* end = nullptr;
        values[static_cast<std::size_t>(i)] = std::strtof(number.c_str(), &end);
        // strtof stops at the first character it cannot use, so "1.5x" leaves end on the x and is
        // refused. Empty text leaves end on the terminator, which would pass as 0, hence the
        // separate test.
        if (number.empty() || !end || *end != '\0')
        {
            Fail("'%s' is no number", number);
            return;
        }
    }
    // Stored after all four numbers have parsed; a later def of the same register wins.
    definitions[index] = values;
}

// Translates one trimmed, non-empty line. The order of the steps matters: dcl and def go first,
// because the underscore in "dcl_texcoord0" would otherwise be read as a modifier. Then the
// modifiers are stripped, the texture instructions of the profile are tried, and the table takes
// the rest.
void Translation::Line(const std::string& line)
{
    std::size_t space = 0;
    while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space])))
        ++space;
    std::string opcode = Lower(line.substr(0, space));
    std::vector<std::string> operands;
    const std::string rest = Trim(line.substr(space));
    if (!rest.empty())
    {
        std::size_t start = 0;
        while (true)
        {
            const std::size_t comma = rest.find(',', start);
            // Empty operands are kept, so "mov r0,,r1" counts three and fails the operand count
            // instead of passing as two.
            operands.push_back(Lower(Trim(rest.substr(start, comma == std::string::npos ? comma : comma - start))));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    if (!opcode.empty() && opcode[0] == '+')
    {
        Fail("paired instructions are not supported");
        return;
    }
    // The fourth character must be an underscore if there is one, so a name that merely begins
    // with dcl is not taken for a declaration.
    if (opcode.rfind("dcl", 0) == 0 && (opcode.size() == 3 || opcode[3] == '_'))
    {
        Declaration(opcode.size() > 4 ? opcode.substr(4) : std::string(), operands);
        return;
    }
    if (opcode == "def")
    {
        Definition(operands);
        return;
    }
    if (opcode == "nop")
        return;

    // Modifiers: _sat saturates (pixel programs only), _pp asks for no
    // more than the precision every program has.
    bool saturate = false;
    std::string name = opcode;
    // Takes the first modifier off on each pass. For "mul_pp_sat" the first pass removes _pp and
    // leaves "mul_sat"; the second sets saturate and leaves "mul".
    for (std::size_t underscore = name.find('_'); underscore != std::string::npos; underscore = name.find('_'))
    {
        const std::string modifier = name.substr(underscore);
        const std::size_t next = modifier.find('_', 1);
        const std::string one = modifier.substr(0, next);
        if (one == "_sat" && profile != Profile::Vertex)
            saturate = true;
        else if (one != "_pp" || profile != Profile::Pixel2)
        {
            Fail("modifier '%s' is not supported", one);
            return;
        }
        name = name.substr(0, underscore) + (next == std::string::npos ? "" : modifier.substr(next));
    }
    const std::string suffix = saturate ? "_SAT" : "";

    // Reports the mismatch itself, so callers just return on false. The name it prints has lost
    // its modifiers by now.
    auto operandCount = [&](std::size_t count)
    {
        if (operands.size() == count)
            return true;
        Fail("'%s' takes another number of operands", name);
        return false;
    };

    if (profile != Profile::Vertex)
    {
        // Register number from 0 to 7 if the operand is of the wanted kind, else -1. It reports
        // nothing, leaving the message to the caller, and refuses a mask or swizzle.
        auto textureIndex = [&](const std::string& operand, const char* kindWanted) -> int
        {
            std::string kind;
            int index = 0;
            if (!SplitRegister(operand, kind, index) || kind != kindWanted || index < 0 || index >= 8)
                return -1;
            return index;
        };
        if (profile == Profile::Pixel1 && minor < 4 && (name == "tex" || name == "texcoord"))
        {
            if (!operandCount(1))
                return;
            // The one register number serves three purposes: "tex t2" samples texture 2 at
            // coordinate set 2 into t2.
            const int unit = textureIndex(operands[0], "t");
            if (unit < 0)
            {
                Fail("'%s' needs a texture register", name);
                return;
            }
            // From here on Register lets this t register be read, and Run declares it as a
            // temporary.
            loadedTextures.insert(unit);
            const std::string coordinates = "fragment.texcoord[" + std::to_string(unit) + "]";
            const std::string target = "t" + std::to_string(unit);
            if (name == "tex")
                Emit("TEX" + suffix + " " + target + ", " + coordinates + ", texture[" + std::to_string(unit) + "], 2D");
            else
                Emit("MOV" + suffix + " " + target + ", " + coordinates);
            return;
        }
        if (profile == Profile::Pixel1 && minor == 4 && (name == "texld" || name == "texcrd"))
        {
            if (!operandCount(2))
                return;
            // Here the destination picks the texture and the second operand the coordinates:
            // "texld r1, t3" samples texture 1 at coordinate set 3 into r1.
            const int unit = textureIndex(operands[0], "r");
            const int coordinates = textureIndex(operands[1], "t");
            if (unit < 0 || coordinates < 0)
            {
                Fail("'%s' takes a temporary and texture coordinates", name);
                return;
            }
            // The name is built without Register, so the temporary has to be noted by hand to be
            // declared.
            temporaries.insert(unit);
            const std::string target = "r" + std::to_string(unit);
            const std::string source = "fragment.texcoord[" + std::to_string(coordinates) + "]";
            if (name == "texld")
                Emit("TEX" + suffix + " " + target + ", " + source + ", texture[" + std::to_string(unit) + "], 2D");
            else
                Emit("MOV" + suffix + " " + target + ", " + source);
            return;
        }
        if (profile == Profile::Pixel2 && (name == "texld" || name == "texldp" || name == "texldb"))
        {
            if (!operandCount(3))
                return;
            const int sampler = textureIndex(operands[2], "s");
            // An operand that is no sampler gives -1, which cannot be a key because Declaration
            // refuses negative numbers. Both mistakes therefore end in the message below.
            const auto found = samplers.find(sampler);
            if (found == samplers.end())
            {
                Fail("sampler '%s' is not declared", operands[2]);
                return;
            }
            const std::string destination = Destination(operands[0]);
            const std::string source = Source(operands[1], false);
            if (destination.empty() || source.empty())
                return;
            const char* arb = name == "texld" ? "TEX" : name == "texldp" ? "TXP" : "TXB";
            Emit(arb + suffix + " " + destination + ", " + source + ", texture[" + std::to_string(sampler) + "], " +
                 found->second);
            return;
        }
        if (profile == Profile::Pixel2 && name == "texkill")
        {
            if (!operandCount(1))
                return;
            const std::string source = Source(operands[0], false);
            if (!source.empty())
                Emit("KIL " + source);
            return;
        }
    }

    for (const Instruction& instruction : Instructions)
    {
        if (name != instruction.name)
            continue;
        const bool allowed = profile == Profile::Vertex   ? instruction.vertex
                             : profile == Profile::Pixel1 ? instruction.pixel1
                                                          : instruction.pixel2;
        // A known instruction that this profile lacks gets the same message as an unknown one.
        if (!allowed)
            break;
        if (!operandCount(static_cast<std::size_t>(instruction.sources) + 1))
            return;
        const std::string destination = Destination(operands[0]);
        std::vector<std::string> sources;
        // All sources are translated before any result is tested, so one line can report several
        // bad operands.
        for (int i = 1; i <= instruction.sources; ++i)
            sources.push_back(Source(operands[static_cast<std::size_t>(i)], instruction.scalar));
        if (destination.empty())
            return;
        for (const std::string& source : sources)
        {
            if (source.empty())
                return;
        }
        // Ours picks the second source where the value is not negative,
        // the ARB one the second where it is negative.
        if (name == "cmp")
            std::swap(sources[1], sources[2]);
        std::string text = std::string(instruction.arb) + suffix + " " + destination;
        for (const std::string& source : sources)
            text += ", " + source;
        Emit(text);
        return;
    }
    Fail("unknown instruction '%s'", name);
}

// Drives the translation and fills code if no line failed. On failure code is not written, and
// errors explains why.
bool Translation::Run(const std::string& text, std::vector<DWORD>& code)
{
    bool versionSeen = false;
    std::size_t start = 0;
    // With <= an empty text still gives one pass and thus a line number for the missing version
    // error. The loop ends because start moves past the size after the last line.
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Both // and a semicolon start a comment that runs to the end of the line.
        const std::size_t slashes = line.find("//");
        if (slashes != std::string::npos)
            line.erase(slashes);
        const std::size_t semicolon = line.find(';');
        if (semicolon != std::string::npos)
            line.erase(semicolon);
        line = Trim(line);
        if (line.empty())
            continue;
        if (!versionSeen)
        {
            versionSeen = true;
            // Without a profile no later line can be judged, so this error ends the run at once,
            // unlike those found by Line.
            if (!Version(line))
                return false;
            continue;
        }
        Line(line);
    }
    if (!versionSeen)
    {
        Fail("no shader version%s");
        return false;
    }
    if (failed)
        return false;

    std::string program = profile == Profile::Vertex ? "!!ARBvp1.0\n" : "!!ARBfp1.0\n";
    for (const auto& [index, values] : definitions)
    {
        char line[160];
        // Nine significant digits are enough for a float to be read back as exactly the same
        // value.
        std::snprintf(line, sizeof line, "PARAM d%d = {%.9g, %.9g, %.9g, %.9g};\n", index,
                      static_cast<double>(values[0]), static_cast<double>(values[1]),
                      static_cast<double>(values[2]), static_cast<double>(values[3]));
        program += line;
    }
    // The closing MOV reads r0, so it must be declared even if the source never names it.
    if (profile == Profile::Pixel1)
        temporaries.insert(0);
    std::string names;
    for (int index : temporaries)
        names += (names.empty() ? "" : ", ") + std::string("r") + std::to_string(index);
    if (profile == Profile::Pixel1)
    {
        for (int index : loadedTextures)
            names += (names.empty() ? "" : ", ") + std::string("t") + std::to_string(index);
    }
    if (!names.empty())
        program += "TEMP " + names + ";\n";
    for (const std::string& line : body)
        program += line + "\n";
    // The older pixel programs leave their colour in r0.
    if (profile == Profile::Pixel1)
        program += "MOV result.color, r0;\n";
    program += "END\n";

    // Same layout as a Direct3D version token: vs_1_1 gives 0xFFFE0101 and ps_1_4 gives
    // 0xFFFF0104.
    const DWORD version = (profile == Profile::Vertex ? 0xFFFE0000u : 0xFFFF0000u) |
                          static_cast<DWORD>(major << 8) | static_cast<DWORD>(minor);
    // Rounds the text and its terminator up to whole words: 20 characters need 21 bytes, so (20 +
    // 1 + 3) / 4 = 6 words.
    const std::size_t words = (program.size() + 1 + 3) / 4;
    // The four extra words are version, comment token, tag and end token. Filling with zeros also
    // supplies the terminator and padding, since the copy below takes the characters alone.
    code.assign(words + 4, 0);
    code[0] = version;
    // The count covers the tag as well as the text, hence the one added.
    code[1] = CommentOpcode | static_cast<DWORD>((words + 1) << 16);
    code[2] = ProgramTag;
    std::memcpy(&code[3], program.c_str(), program.size());
    code.back() = EndToken;
    return true;
}

} // namespace

// Both outputs are cleared first, so nothing from an earlier call remains. After a failure code is
// empty and errors holds one line for each problem.
bool ShaderAssembler::Assemble(const std::string& text, std::vector<DWORD>& code, std::string& errors)
{
    errors.clear();
    code.clear();
    Translation translation(errors);
    if (translation.Run(text, code))
        return true;
    code.clear();
    return false;
}

// Accepts just the layout that Run builds: version, one tagged comment, end token. The buffer's
// size is not passed in, so the caller must supply a whole token stream. On false, pixel and
// program keep their old values.
bool ShaderAssembler::ReadProgram(const DWORD* code, bool& pixel, std::string& program)
{
    if (!code)
        return false;
    const DWORD kind = code[0] & 0xFFFF0000u;
    if (kind != 0xFFFE0000u && kind != 0xFFFF0000u)
        return false;
    if ((code[1] & 0xFFFFu) != CommentOpcode)
        return false;
    // Bits 16 to 30 hold the count, which includes the tag; with at least one word of text it
    // cannot be below 2.
    const DWORD words = (code[1] >> 16) & 0x7FFFu;
    if (words < 2 || code[2] != ProgramTag)
        return false;
    const auto* text = reinterpret_cast<const char*>(&code[3]);
    const std::size_t bytes = (words - 1) * 4;
    const std::size_t length = strnlen(text, bytes);
    // Equal lengths mean that no terminator was found within the comment. The second test requires
    // the end token right after it: with 6 words of text the count is 7 and the end token is
    // code[9].
    if (length == bytes || code[2 + words] != EndToken)
        return false;
    pixel = kind == 0xFFFF0000u;
    program.assign(text, length);
    return true;
}

} // namespace Fm3
