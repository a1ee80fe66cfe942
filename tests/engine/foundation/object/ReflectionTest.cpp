/*
 * Checks the tables behind reflection: the codes and aliases of argument types, the parsing of
 * signature texts, and the methods that types register. Signatures turn type names into codes by
 * means of the argument table, so the fixture has the attribute factories and that table set up
 * before any test body parses one. Methods are found by function address and belong to the Rtti
 * that registered them, so the local types in the tests also decide how long their methods stay
 * listed. The last test uses no fixture and lets Main::Initialize build everything in a child
 * process.
 */
#include "engine/foundation/LineCapture.h"
#include "engine/foundation/object/AttributeTestSupport.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/AttributeInt.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/MethodSignature.h"
#include "engine/foundation/object/ReflectedMethod.h"
#include "engine/foundation/object/Rtti.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

class ReflectionTest : public ::testing::Test
{
protected:
    void SetUp() override { AttributeTesting::InstallAttributeFactories(); }
};

// Drops the alias, for tests that care only about the code; an unknown name gives -1.
int Code(const char* name)
{
    int alias = 0;
    return ArgumentTypes::Find(String(name), alias);
}

std::string AliasName(int code, int alias)
{
    const ArgumentTypes::Entry* entry = ArgumentTypes::GetEntry(code);
    if (!entry || alias < 0 || alias >= entry->aliases.GetQuantity())
        return "<none>";
    return entry->aliases[alias].GetText();
}

// The two empty functions serve only as distinct addresses to register methods under; they are not
// called.
void FunctionA()
{
}
void FunctionB()
{
}

} // namespace

TEST_F(ReflectionTest, BasicTypesTakeTheFirstCodes)
{
    // The position in this list is the expected code, so the order matters.
    const char* names[] = {"void", "bool", "int", "float", "double", "String", "Object"};
    for (int code = 0; code < 7; ++code)
        EXPECT_EQ(Code(names[code]), code) << names[code];
    EXPECT_EQ(ArgumentTypes::GetEntry(4)->words, 2);
    EXPECT_EQ(ArgumentTypes::GetEntry(3)->valueClass, 2);
    EXPECT_EQ(Code("Nope"), -1);
    EXPECT_EQ(Code("string"), -1); // names are exact

    int alias = -1;
    // Classes derived from Object share code 6 with it. The alias index is what keeps the name
    // that was actually asked for.
    EXPECT_EQ(ArgumentTypes::Find(String("Fm3.Attribute"), alias), 6);
    EXPECT_EQ(AliasName(6, alias), "Fm3.Attribute");

    // A type made after the table was built is no alias of "Object".
    const Rtti late("ReflectionTest.Late", &Object::ClassType());
    EXPECT_EQ(Code("ReflectionTest.Late"), -1);
}

TEST_F(ReflectionTest, SignaturesParse)
{
    struct Case
    {
        const char* text;
        int returnType;
        const char* name;
        std::vector<int> arguments;
    };
    // Return and argument types are given as codes. The last case reads as 4 for double and {3, 5,
    // 6} for float, String and Object, whatever the number of blanks around types, names and
    // commas.
    const std::vector<Case> cases = {
        {"int get()", 2, "get", {}},
        {"void set(int i)", 0, "set", {2}},
        {"Fm3.Attribute getAttributeById(int id)", 6, "getAttributeById", {2}},
        {"  double   mix(float a,String b,  Fm3.Object  o)", 4, "mix", {3, 5, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LineCapture log;
        const MethodSignature signature(c.text);
        EXPECT_TRUE(signature.IsValid());
        // A signature that parses must not write to the log; the failing ones are recognised by
        // their lines in the next test.
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(signature.GetReturnType(), c.returnType);
        EXPECT_EQ(signature.GetName(), String(c.name));
        ASSERT_EQ(signature.GetArgumentCount(), static_cast<int>(c.arguments.size()));
        for (std::size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(signature.GetArgument(static_cast<int>(i)).type, c.arguments[i]);
    }
    const MethodSignature byAlias("Fm3.Attribute getAttributeById(int id)");
    EXPECT_EQ(AliasName(byAlias.GetReturnType(), byAlias.GetReturnAlias()), "Fm3.Attribute");
    const MethodSignature argumentAlias("void f(Fm3.Object o)");
    // The code alone would be the same for each alias of Object; the alias shows that the written
    // name was kept for arguments as well.
    EXPECT_EQ(AliasName(6, argumentAlias.GetArgument(0).alias), "Fm3.Object");
}

TEST_F(ReflectionTest, SignatureFailuresLogTheirLinesAndKeepWhatParsed)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
        int returnType; // kept from before the failure
        int argumentCount;
    };
    // A text of the wrong shape, such as one without brackets or without a return type, logs only
    // the closing line and keeps nothing. Otherwise parsing goes from left to right and stops at
    // the first bad part, which is already counted: "int f(int a,)" fails on the empty text after
    // the comma and ends with two arguments, while "Vec get()" fails at the return type and has
    // none. "static" is not accepted in the text.
    const std::vector<Case> cases = {
        {"int get(int)", {"Could not parse argument 'int'", "parsing signature int get(int) failed"}, 2, 1},
        {"int f(int a,)", {"Could not parse argument ''", "parsing signature int f(int a,) failed"}, 2, 2},
        {"Vec get()", {"Return type Vec unknown", "parsing signature Vec get() failed"}, -1, 0},
        {"void set(Nope x)",
         {"Argument type 'Nope' unknown", "parsing signature void set(Nope x) failed"},
         0,
         1},
        {"int get", {"parsing signature int get failed"}, -1, 0},
        {"int )get(", {"parsing signature int )get( failed"}, -1, 0},
        {"get()", {"parsing signature get() failed"}, -1, 0},
        {"static int get()", {"parsing signature static int get() failed"}, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LineCapture log;
        const MethodSignature signature(c.text);
        EXPECT_FALSE(signature.IsValid());
        EXPECT_EQ(log.Lines(), c.lines);
        EXPECT_EQ(signature.GetReturnType(), c.returnType);
        EXPECT_EQ(signature.GetArgumentCount(), c.argumentCount);
    }
    const MethodSignature partial("int f(int a,)");
    EXPECT_EQ(partial.GetName(), String("f"));
    EXPECT_EQ(partial.GetArgument(0).type, 2);
}

TEST_F(ReflectionTest, AFunctionIsRegisteredOnce)
{
    // Local types take their registrations with them when the test ends, which leaves FunctionA
    // and FunctionB free for other tests.
    const Rtti first("ReflectionTest.First", &Object::ClassType());
    const Rtti second("ReflectionTest.Second", &Object::ClassType());
    const int before = ReflectedMethod::GetCount();

    first.RegisterMethod(AsReflectedFunction(&FunctionA), "int get()");
    // FunctionA is already taken, so this call changes nothing: not the owner, not the signature,
    // not whether it is static. Only FunctionB adds a second entry, hence before + 2 below.
    second.RegisterStaticMethod(AsReflectedFunction(&FunctionA), "void set(int i)");
    first.RegisterStaticMethod(AsReflectedFunction(&FunctionB), "void set(int i)");

    ASSERT_EQ(ReflectedMethod::GetCount(), before + 2);
    ReflectedMethod* a = ReflectedMethod::Find(AsReflectedFunction(&FunctionA));
    ASSERT_TRUE(a);
    // Indices follow the order of registration, so the first new method gets the count from
    // before.
    EXPECT_EQ(a->GetIndex(), before);
    EXPECT_FALSE(a->IsStatic());
    EXPECT_EQ(a->GetSignature()->GetName(), String("get"));
    EXPECT_EQ(ReflectedMethod::GetAt(before), a);
    EXPECT_EQ(first.GetMethods().GetQuantity(), 2);
    EXPECT_EQ(second.GetMethods().GetQuantity(), 0);
    EXPECT_TRUE(ReflectedMethod::Find(AsReflectedFunction(&FunctionB))->IsStatic());
}

TEST_F(ReflectionTest, TypesGoneTakeTheirMethodsWithThem)
{
    {
        const Rtti temporary("ReflectionTest.Temporary", &Object::ClassType());
        temporary.RegisterMethod(AsReflectedFunction(&FunctionA), "int get()");
    }
    // The type went out of scope above; an entry left behind would point to a type that no longer
    // exists.
    EXPECT_EQ(ReflectedMethod::Find(AsReflectedFunction(&FunctionA)), nullptr);
}

TEST_F(ReflectionTest, ObjectAndAttributeIntRegisterTheirMethods)
{
    // Joins the method names in order of registration, marking static and unparsable ones, so that
    // one string comparison covers order, kind and validity.
    auto names = [](const Rtti& type)
    {
        std::string all;
        for (int i = 0; i < type.GetMethods().GetQuantity(); ++i)
        {
            const ReflectedMethod* method = type.GetMethods()[i];
            all += std::string(method->IsStatic() ? "static " : "") +
                   method->GetSignature()->GetName().GetText() +
                   (method->GetSignature()->IsValid() ? ";" : " (invalid);");
        }
        return all;
    };
    // However often the methods have been registered before, each must appear once in the list.
    Object::RegisterMethods();
    EXPECT_EQ(names(Object::ClassType()), "static logInfo;getAttributeById;");
    EXPECT_EQ(names(AttributeInt::ClassType()), "get;set;");

    // The reflected setter and getter work on the attribute.
    Pointer<AttributeInt> attribute(new AttributeInt);
    attribute->CreateValue();
    AttributeInt::Set(attribute, 12);
    EXPECT_EQ(AttributeInt::Get(attribute), 12);
}

TEST(ReflectionStartup, InitializersBuildTheTableBeforeTheMethods)
{
    // A fresh process: the start-up queue alone builds everything.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 whatever it finds, so the verdict lies in the text: the framework
    // matches the child's stderr against the pattern. Code 7 is the first one after the seven
    // basic types, and a type that was not found would print -1 for words and class. Signatures
    // parsed before the argument table was built would turn the last word into "invalid".
    EXPECT_EXIT(
        {
            Main::Initialize();
            int alias = 0;
            const int vector = ArgumentTypes::Find(String("Fm3.Vector3f"), alias);
            const ArgumentTypes::Entry* entry = ArgumentTypes::GetEntry(vector);
            const Array<ReflectedMethod*>& methods = Object::ClassType().GetMethods();
            bool valid = methods.GetQuantity() == 2;
            for (int i = 0; i < methods.GetQuantity(); ++i)
                valid = valid && methods[i]->GetSignature()->IsValid();
            std::fprintf(stderr, "vector3f=%d words=%d class=%d methods=%s\n", vector,
                         entry ? entry->words : -1, entry ? entry->valueClass : -1,
                         valid ? "valid" : "invalid");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "vector3f=7 words=1 class=3 methods=valid");
}
