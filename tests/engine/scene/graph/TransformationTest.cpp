/*
 * Checks the transformation class from its flags up to its stored form. Setters, point mapping,
 * norm and homogeneous matrix are compared with values worked out by hand. The product is tested
 * twice: against applying both operands one after the other, within a tolerance, and bit for bit
 * against PlainProduct, which repeats the arithmetic on plain floats. For the stream form, Holder
 * carries a transformation through a save and a load, and the helpers cut its 63 bytes out of the
 * record.
 */
#include "engine/scene/graph/Transformation.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace Fm3;

namespace
{

// The tolerance is absolute and applies to each component on its own.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The axis has unit length, 0.2304 + 0.36 + 0.4096 = 1, as a rotation built from axis and angle
// needs. The angle of 0.7 radians leaves no entry trivially 0 or 1.
const Matrix3f turn = Matrix3f(Vector3f(0.48f, 0.6f, 0.64f), 0.7f);
// Given row by row. It is no rotation, so it stands for the general case, and its determinant is
// 2, so the inverse mappings can be tested with it.
const Matrix3f shear(1, 0.5f, 0, 0, 2, 0, 0.25f, 0, 1);

struct FlagCase
{
    const char* name;
    // Runs on a fresh transformation; the three flags are read only after all steps.
    std::function<void(Transformation&)> steps;
    bool isIdentity, isRotationScale, isUniformScale;
};

TEST(Transformation, SettersUpdateTheFlags)
{
    const FlagCase cases[] = {
        {"default", [](Transformation&) {}, true, true, true},
        {"rotate", [](Transformation& t) { t.SetRotate(turn); }, false, true, true},
        {"matrix", [](Transformation& t) { t.SetMatrix(shear); }, false, false, false},
        {"translate", [](Transformation& t) { t.SetTranslate(Vector3f(1, 2, 3)); }, false, true, true},
        {"scale", [](Transformation& t) { t.SetScale(Vector3f(1, 2, 3)); }, false, true, false},
        {"uniform scale", [](Transformation& t) { t.SetUniformScale(2); }, false, true, true},
        {"scale then uniform",
         [](Transformation& t)
         {
             t.SetScale(Vector3f(1, 2, 3));
             t.SetUniformScale(2);
         },
         false, true, true},
        {"scale then rotate keeps non-uniform",
         [](Transformation& t)
         {
             // Setting a rotation does not touch the uniform flag: the scale (1, 2, 3) is still in
             // place.
             t.SetScale(Vector3f(1, 2, 3));
             t.SetRotate(turn);
         },
         false, true, false},
        {"matrix then translate",
         [](Transformation& t)
         {
             t.SetMatrix(shear);
             t.SetTranslate(Vector3f(1, 0, 0));
         },
         false, false, false},
        {"matrix then uniform scale",
         [](Transformation& t)
         {
             // The two flags are independent: the uniform scale sets its own flag, but the matrix
             // stays a general one.
             t.SetMatrix(shear);
             t.SetUniformScale(3);
         },
         false, false, true},
        {"matrix then rotate",
         [](Transformation& t)
         {
             // The rotation makes the matrix a rotation again, but the uniform flag that SetMatrix
             // cleared stays off until a uniform scale or the identity is set.
             t.SetMatrix(shear);
             t.SetRotate(turn);
         },
         false, true, false},
        {"anything then identity",
         [](Transformation& t)
         {
             t.SetMatrix(shear);
             t.SetTranslate(Vector3f(1, 0, 0));
             t.MakeIdentity();
         },
         true, true, true},
    };
    for (const FlagCase& c : cases)
    {
        Transformation t;
        c.steps(t);
        EXPECT_EQ(t.IsIdentity(), c.isIdentity) << c.name;
        EXPECT_EQ(t.IsRotationScale(), c.isRotationScale) << c.name;
        EXPECT_EQ(t.IsUniformScale(), c.isUniformScale) << c.name;
    }
    // The loop sees only the flags; here the stored values must be back at the identity too.
    Transformation t;
    t.SetMatrix(shear);
    t.MakeIdentity();
    EXPECT_EQ(t.GetRotate(), Matrix3f::IDENTITY);
    EXPECT_EQ(t.GetTranslate(), Vector3f(0, 0, 0));
    EXPECT_EQ(t.GetScale(), Vector3f(1, 1, 1));
}

TEST(Transformation, MapsPointsAndBack)
{
    const Vector3f p(1, -2, 3);
    Transformation identity;
    EXPECT_EQ(identity.ApplyForward(p), p);
    EXPECT_EQ(identity.ApplyInverse(p), p);

    Transformation translated;
    translated.SetTranslate(Vector3f(10, 20, 30));
    // Compared exactly, since sums of small whole numbers have no rounding error in float.
    EXPECT_EQ(translated.ApplyForward(p), Vector3f(11, 18, 33));
    EXPECT_EQ(translated.ApplyInverse(Vector3f(11, 18, 33)), p);

    // The scale applies per axis before the rotation.
    Transformation scaled;
    scaled.SetRotate(Matrix3f(Vector3f(0, 0, 1), Math::HALF_PI));
    scaled.SetScale(Vector3f(2, 3, 4));
    scaled.SetTranslate(Vector3f(1, 1, 1));
    // Step by step: (1, 1, 1) is scaled to (2, 3, 4), the quarter turn about z makes it (-3, 2,
    // 4), and the translation gives (-2, 3, 5). Rotating first would end at (-1, 4, 5). The
    // tolerance is there because the cosine of a float near pi / 2 is not exactly 0.
    ExpectVector(scaled.ApplyForward(Vector3f(1, 1, 1)), Vector3f(-2, 3, 5), 1e-6f);

    // After SetMatrix the stored scale does not apply.
    Transformation general;
    general.SetMatrix(shear);
    general.SetScale(Vector3f(5, 5, 5));
    EXPECT_EQ(general.GetScale(), Vector3f(5, 5, 5));
    // The rows of the matrix give 2 + 1 = 3, 4 and 0.5 + 2 = 2.5. With the scale of 5 applied,
    // each would be five times as large.
    EXPECT_EQ(general.ApplyForward(Vector3f(2, 2, 2)), Vector3f(3, 4, 2.5f));

    Transformation uniform;
    uniform.SetRotate(turn);
    uniform.SetUniformScale(2.5f);
    uniform.SetTranslate(Vector3f(-1, 4, 2));

    // The copy keeps rotation and translation; only the scale and the uniform flag change, so the
    // two cases differ in the path taken through the mapping.
    Transformation nonUniform = uniform;
    nonUniform.SetScale(Vector3f(0.5f, 2, 3));

    Transformation generalMoved = general;
    generalMoved.SetTranslate(Vector3f(3, 2, 1));

    const Vector3f points[] = {{1, 2, 3}, {-4, 0.5f, 2}, {0, 0, 0}, {100, -50, 7}};
    for (const Transformation* t :
         {&identity, &translated, &scaled, &general, &uniform, &nonUniform, &generalMoved})
    {
        Vector3f forward[4], back[4];
        t->ApplyForwardToPoints(4, points, forward);
        t->ApplyInverseToPoints(4, forward, back);
        for (int i = 0; i < 4; ++i)
        {
            // The array form must give exactly the result of the single form, while the way back
            // is allowed a rounding error, larger for points such as (100, -50, 7).
            EXPECT_EQ(forward[i], t->ApplyForward(points[i]));
            ExpectVector(t->ApplyInverse(forward[i]), points[i], 1e-4f);
            ExpectVector(back[i], points[i], 1e-4f);
            // Subtracting the image of the origin cancels the translation and leaves the linear
            // part alone. The vector inverse must therefore ignore the translation and give the
            // point back.
            const Vector3f direction = t->ApplyForward(points[i]) - t->ApplyForward(Vector3f());
            ExpectVector(t->ApplyInverseVector(direction), points[i], 1e-4f);
        }
    }
}

TEST(Transformation, InverseWithAZeroUniformScaleGivesFltMax)
{
    Transformation t;
    // A zero scale has no inverse. Instead of dividing by it, both inverse forms fill each
    // component with FLT_MAX, whatever the input and the translation are.
    t.SetUniformScale(0);
    t.SetTranslate(Vector3f(1, 1, 1));
    EXPECT_EQ(t.ApplyInverse(Vector3f(3, 4, 5)), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(t.ApplyInverseVector(Vector3f(3, 4, 5)), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
}

TEST(Transformation, Norm)
{
    Transformation t;
    EXPECT_EQ(t.GetNorm(), 1.0f);
    t.SetRotate(turn);
    t.SetScale(Vector3f(0.5f, -3, 2));
    // The norm is the largest scale by magnitude, |-3| = 3; the rotation does not change it.
    EXPECT_EQ(t.GetNorm(), 3.0f);
    // Column sums: |1|+|0|+|0.25|, |0.5|+|2|+|0|, |0|+|0|+|1|.
    t.SetMatrix(shear);
    // The columns add up to 1.25, 2.5 and 1, so the middle one decides. Row sums would give 2 at
    // most.
    EXPECT_EQ(t.GetNorm(), 2.5f);
    // A general matrix has no use for the stored scale, so the norm stays the same.
    t.SetScale(Vector3f(10, 10, 10));
    EXPECT_EQ(t.GetNorm(), 2.5f);
}

// uniform counts only when scale is null; callers that pass a scale give 0 for it. The matrix or
// rotation is set first, so the scale call has the last word on the uniform flag, for a general
// matrix as well.
Transformation Make(const Matrix3f& rotate, const Vector3f& translate, const Vector3f* scale, float uniform,
                    bool general = false)
{
    Transformation t;
    if (general)
        t.SetMatrix(rotate);
    else
        t.SetRotate(rotate);
    t.SetTranslate(translate);
    if (scale)
        t.SetScale(*scale);
    else
        t.SetUniformScale(uniform);
    return t;
}

// The flags are those expected of the product, not of the operands.
struct ProductCase
{
    const char* name;
    Transformation a, b;
    bool isIdentity, isRotationScale, isUniformScale;
};

TEST(Transformation, ProductAppliesBThenA)
{
    const Vector3f nonUniform(1, 2, 0.5f);
    const Vector3f otherScale(3, 1, 2);
    const Matrix3f other(Vector3f(0, 1, 0), -1.2f);
    const Transformation identity;
    const Transformation uniformA = Make(turn, Vector3f(1, 2, 3), nullptr, 2);
    const Transformation uniformB = Make(other, Vector3f(-1, 0, 4), nullptr, 0.5f);
    const Transformation nonUniformA = Make(turn, Vector3f(1, 2, 3), &otherScale, 0);
    const Transformation nonUniformB = Make(other, Vector3f(-1, 0, 4), &nonUniform, 0);
    // General matrix with a uniform scale of 7 stored beside it: the uniform flag is on although
    // the scale plays no part.
    const Transformation generalA = Make(shear, Vector3f(0, 1, 0), nullptr, 7, true);
    // A product stays a rotation with a scale only if the scale of a is uniform, because a single
    // factor can be moved past the rotation of b. A non-uniform one cannot, so these pairs fall
    // back to a general matrix and lose both flags. With an identity operand the other one is
    // taken over with its flags, which is why generalA keeps its uniform flag.
    const ProductCase cases[] = {
        {"identity a", identity, nonUniformB, false, true, false},
        {"identity b", generalA, identity, false, false, true},
        {"both identity", identity, identity, true, true, true},
        {"uniform x uniform", uniformA, uniformB, false, true, true},
        {"uniform x non-uniform", uniformA, nonUniformB, false, true, false},
        {"non-uniform x uniform falls back", nonUniformA, uniformB, false, false, false},
        {"non-uniform x non-uniform falls back", nonUniformA, nonUniformB, false, false, false},
        {"general x uniform falls back", generalA, uniformB, false, false, false},
        {"uniform x general falls back", uniformA, generalA, false, false, false},
    };
    const Vector3f points[] = {{1, 2, 3}, {-4, 0.5f, 2}, {0, 0, 0}};
    for (const ProductCase& c : cases)
    {
        Transformation product;
        product.SetMatrix(shear); // whatever it held before must not leak in
        product.Product(c.a, c.b);
        EXPECT_EQ(product.IsIdentity(), c.isIdentity) << c.name;
        EXPECT_EQ(product.IsRotationScale(), c.isRotationScale) << c.name;
        EXPECT_EQ(product.IsUniformScale(), c.isUniformScale) << c.name;
        // The reference is the definition itself: b maps the point first, then a.
        for (const Vector3f& p : points)
            ExpectVector(product.ApplyForward(p), c.a.ApplyForward(c.b.ApplyForward(p)), 1e-4f);
    }

    // Uniform a and non-uniform b: scale a.scale.x * b.scale.
    Transformation product;
    product.Product(uniformA, nonUniformB);
    // The factor 2 of a multiplies each scale of b: 2 * (1, 2, 0.5) = (2, 4, 1). In the next
    // product 2 * 0.5 = 1.
    EXPECT_EQ(product.GetScale(), Vector3f(2, 4, 1));
    product.Product(uniformA, uniformB);
    EXPECT_EQ(product.GetScale(), Vector3f(1, 1, 1));

    // The world update composes into an operand.
    Transformation world = uniformA;
    // The receiver is also an operand. If Product wrote entries while still reading them, later
    // rows would be computed from new values; the same is then tried with the second operand.
    world.Product(world, nonUniformB);
    for (const Vector3f& p : points)
        ExpectVector(world.ApplyForward(p), uniformA.ApplyForward(nonUniformB.ApplyForward(p)), 1e-4f);
    Transformation local = nonUniformB;
    local.Product(nonUniformA, local);
    for (const Vector3f& p : points)
        ExpectVector(local.ApplyForward(p), nonUniformA.ApplyForward(nonUniformB.ApplyForward(p)), 1e-4f);
}

// The fields of a transformation as plain values, and the composition worked
// out on them one float operation at a time in the documented order.
struct Plain
{
    // The matrix is stored row by row: the entry in row i and column j has index 3 * i + j.
    float m[9], t[3], s[3];
    bool isIdentity, isRotationScale, isUniformScale;
};

Plain Fields(const Transformation& x)
{
    Plain p;
    for (int i = 0; i < 9; ++i)
        p.m[i] = x.GetRotate().entry[i];
    const Vector3f& t = x.GetTranslate();
    const Vector3f& s = x.GetScale();
    p.t[0] = t.x, p.t[1] = t.y, p.t[2] = t.z;
    p.s[0] = s.x, p.s[1] = s.y, p.s[2] = s.z;
    p.isIdentity = x.IsIdentity();
    p.isRotationScale = x.IsRotationScale();
    p.isUniformScale = x.IsUniformScale();
    return p;
}

// before is the receiver's old content, needed because a general product does not write a scale.
// The order of operations matters: regrouping a sum or fusing a multiplication with an addition
// can change the last bit and fail the comparison.
Plain PlainProduct(const Plain& a, const Plain& b, const Plain& before)
{
    // The other operand is handed over whole, with its scale and flags. Nothing is computed, so
    // signed zeros and NaN in it survive unchanged.
    if (a.isIdentity)
        return b;
    if (b.isIdentity)
        return a;
    Plain r = before;
    r.isIdentity = false;
    // Only a has to be uniform; b may have a different scale on each axis and passes its own
    // uniform flag on to the result.
    if (a.isRotationScale && b.isRotationScale && a.isUniformScale)
    {
        const float s = a.s[0];
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                r.m[3 * i + j] =
                    a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
            // The rotation is summed up first and multiplied by s once afterwards. Scaling each
            // term before adding would be equal on paper but may round differently or overflow
            // elsewhere.
            const float turned = a.m[3 * i] * b.t[0] + a.m[3 * i + 1] * b.t[1] + a.m[3 * i + 2] * b.t[2];
            r.t[i] = s * turned + a.t[i];
            r.s[i] = s * (b.isUniformScale ? b.s[0] : b.s[i]);
        }
        r.isRotationScale = true;
        r.isUniformScale = b.isUniformScale;
        return r;
    }
    float ma[9], mb[9];
    for (int k = 0; k < 9; ++k)
    {
        // k % 3 is the column, so the scale multiplies from the right, per input axis: entry 5, in
        // row 1 and column 2, gets s[2]. A general matrix is taken as it is.
        ma[k] = a.isRotationScale ? a.m[k] * a.s[k % 3] : a.m[k];
        mb[k] = b.isRotationScale ? b.m[k] * b.s[k % 3] : b.m[k];
    }
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = ma[3 * i] * mb[j] + ma[3 * i + 1] * mb[3 + j] + ma[3 * i + 2] * mb[6 + j];
        // The translation of a is added last, after the three products. r.s is not touched in this
        // branch and keeps the scale from before.
        r.t[i] = ma[3 * i] * b.t[0] + ma[3 * i + 1] * b.t[1] + ma[3 * i + 2] * b.t[2] + a.t[i];
    }
    r.isRotationScale = false;
    r.isUniformScale = false;
    return r;
}

std::uint32_t Bits(float f)
{
    std::uint32_t bits;
    // Copies the representation, since comparing floats with == treats -0 and +0 as equal and
    // finds a NaN unequal to itself.
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Bit for bit, so -0 against +0 and every NaN count.
void ExpectSameBits(const Plain& actual, const Plain& expected, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Bits(actual.m[i]), Bits(expected.m[i])) << what << ": matrix entry " << i;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Bits(actual.t[i]), Bits(expected.t[i])) << what << ": translation " << i;
        EXPECT_EQ(Bits(actual.s[i]), Bits(expected.s[i])) << what << ": scale " << i;
    }
    EXPECT_EQ(actual.isIdentity, expected.isIdentity) << what;
    EXPECT_EQ(actual.isRotationScale, expected.isRotationScale) << what;
    EXPECT_EQ(actual.isUniformScale, expected.isUniformScale) << what;
}

TEST(Transformation, ProductGivesThePlainArithmeticBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The input NaN is the one that 0 * inf gives at run time: where two NaNs
    // meet in one operation the processor keeps one of them, and which operand
    // comes first is the compiler's choice.
    volatile float zero = 0.0f;
    const float nan = zero * inf;
    const float tiny = 1e-40f; // subnormal
    const Vector3f oddScale(-0.0f, 3, 0.5f);
    // Very large and very small factors: 1e30 * 1e30 exceeds the range of float and becomes
    // infinite, 1e-30 * 1e-30 falls to 0.
    const Vector3f wideScale(1e30f, -2, 1e-30f);
    const Matrix3f signedZeros(1, -0.0f, 0, -0.0f, -1, 0, 0, -0.0f, -0.0f);
    // 3e38 is close to the largest float, so adding two such entries or multiplying one by 10
    // gives infinity, and infinities of opposite sign then meet as NaN.
    const Matrix3f overflow(3e38f, 3e38f, 0, -3e38f, 1, 0, 0, 0, tiny);
    const Matrix3f infinite(inf, 0, 1, 0, -inf, 0, 1, 0, 0);
    const Matrix3f notANumber(1, nan, 0, 0, 1, 0, 0, 0, 1);
    struct Named
    {
        const char* name;
        Transformation t;
    };
    // Leaves rotation and scale at their defaults but is no longer flagged as identity, so Product
    // has to compute with it instead of copying the other operand.
    Transformation translateOnly;
    translateOnly.SetTranslate(Vector3f(-0.0f, 0.0f, 5));
    // 12 entries make 144 pairs, each composed into a separate receiver, into a and into b. Both
    // orders of a pair occur, so each entry is tried on either side.
    const Named all[] = {
        {"identity", Transformation()},
        {"translate only", translateOnly},
        {"uniform turn", Make(turn, Vector3f(1, 2, 3), nullptr, 2)},
        {"uniform -0 scale", Make(turn, Vector3f(-0.0f, -0.0f, 0), nullptr, -0.0f)},
        {"uniform signed zeros", Make(signedZeros, Vector3f(-0.0f, 1, -0.0f), nullptr, 1)},
        {"uniform overflow", Make(overflow, Vector3f(3e38f, -3e38f, tiny), nullptr, 10)},
        {"uniform infinite", Make(infinite, Vector3f(inf, 0, -inf), nullptr, inf)},
        {"uniform NaN", Make(notANumber, Vector3f(nan, 1, 2), nullptr, 1)},
        {"non-uniform", Make(turn, Vector3f(4, -5, 6), &oddScale, 0)},
        {"non-uniform wide", Make(signedZeros, Vector3f(1e30f, 0, -0.0f), &wideScale, 0)},
        {"general shear", Make(shear, Vector3f(0, 1, -0.0f), nullptr, 7, true)},
        {"general infinite", Make(infinite, Vector3f(-0.0f, inf, 1), &oddScale, 0, true)},
    };
    Transformation junk;
    // Gives the receiver content that no expected result should contain, apart from its scale.
    junk.SetMatrix(shear);
    junk.SetScale(Vector3f(7, 8, 9)); // a general product keeps the scale it finds

    for (const Named& a : all)
    {
        for (const Named& b : all)
        {
            const std::string what = std::string(a.name) + " * " + b.name;
            const Plain expected = PlainProduct(Fields(a.t), Fields(b.t), Fields(junk));
            Transformation product = junk;
            product.Product(a.t, b.t);
            ExpectSameBits(Fields(product), expected, what);

            // The world update composes into one of its operands.
            Transformation intoA = a.t;
            intoA.Product(intoA, b.t);
            ExpectSameBits(Fields(intoA), PlainProduct(Fields(a.t), Fields(b.t), Fields(a.t)),
                           what + ", into a");
            Transformation intoB = b.t;
            intoB.Product(a.t, intoB);
            ExpectSameBits(Fields(intoB), PlainProduct(Fields(a.t), Fields(b.t), Fields(b.t)),
                           what + ", into b");
        }
        Transformation squared = a.t;
        // Receiver and both operands are one object, the strictest case for reading everything
        // before writing.
        squared.Product(squared, squared);
        ExpectSameBits(Fields(squared), PlainProduct(Fields(a.t), Fields(a.t), Fields(a.t)),
                       std::string(a.name) + " squared in place");
    }
}

TEST(Transformation, HomogeneousForm)
{
    const Matrix3f quarter(Vector3f(0, 0, 1), Math::HALF_PI);
    Transformation t;
    t.SetRotate(quarter);
    t.SetTranslate(Vector3f(7, 8, 9));
    Matrix4f h;
    // The default scale is 1, so the upper left part is the bare rotation, compared exactly. The
    // translation stands in the last column and the bottom row is 0, 0, 0, 1: the form for column
    // vectors.
    t.GetHomogeneous(h);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(h(r, c), quarter(r, c));
    }
    EXPECT_EQ(h(0, 3), 7.0f);
    EXPECT_EQ(h(1, 3), 8.0f);
    EXPECT_EQ(h(2, 3), 9.0f);
    EXPECT_EQ(h(3, 0), 0.0f);
    EXPECT_EQ(h(3, 1), 0.0f);
    EXPECT_EQ(h(3, 2), 0.0f);
    EXPECT_EQ(h(3, 3), 1.0f);

    t.SetScale(Vector3f(2, 3, 4));
    t.GetHomogeneous(h);
    for (int r = 0; r < 3; ++r)
    {
        // Each column is multiplied by the scale of its axis, as for a scale that applies before
        // the rotation. One multiplication per entry allows the exact comparison.
        EXPECT_EQ(h(r, 0), quarter(r, 0) * 2);
        EXPECT_EQ(h(r, 1), quarter(r, 1) * 3);
        EXPECT_EQ(h(r, 2), quarter(r, 2) * 4);
    }
    // A general matrix ignores the stored scale.
    t.SetMatrix(shear);
    t.GetHomogeneous(h);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(h(r, c), shear(r, c));
    }
}

TEST(Transformation, OrthonormalBasis)
{
    Vector3f u, v, w(0, 0, 1);
    // true says that w already has unit length. For w along z the result is u = -x and v = -y,
    // whose cross product is z again.
    Vector3f::GenerateOrthonormalBasis(u, v, w, true);
    EXPECT_EQ(u, Vector3f(-1, 0, 0));
    EXPECT_TRUE(!(v != Vector3f(0, -1, 0)));

    w = Vector3f(0, 1, 0);
    Vector3f::GenerateOrthonormalBasis(u, v, w, true);
    EXPECT_TRUE(!(u != Vector3f(0, 0, -1)));
    EXPECT_TRUE(!(v != Vector3f(-1, 0, 0)));

    // None of these has unit length, so the call with false must normalise w in place as well; its
    // length is checked along with those of u and v.
    for (const Vector3f& start : {Vector3f(1, 2, 3), Vector3f(-5, 0.5f, 0), Vector3f(0.1f, -9, 2)})
    {
        w = start;
        Vector3f::GenerateOrthonormalBasis(u, v, w, false);
        EXPECT_NEAR(w.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(u.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(u.Dot(v), 0.0f, 1e-6f);
        EXPECT_NEAR(u.Dot(w), 0.0f, 1e-6f);
        // Besides being perpendicular, the three must be right-handed: u x v gives w, not -w.
        ExpectVector(u.Cross(v), w, 1e-6f);
    }
}

// An object that carries one transformation in its stream record.
class Holder : public Object
{
    FM3_DECLARE_TYPE

public:
    static Object* Factory() { return new Holder; }
    void Load(Stream& stream, StreamLink* record) override
    {
        // The base part stands first in the record, so Load and Save both have to handle it before
        // the transformation.
        Object::Load(stream, record);
        loaded = transformation.Load(stream);
    }
    void Save(Stream& stream) override
    {
        Object::Save(stream);
        transformation.Save(stream);
    }
    int GetStreamSize(const StreamFormatVersion& version) const override
    {
        // Must match what Save writes: the base part plus the fixed 63 bytes.
        return Object::GetStreamSize(version) + Transformation::STREAM_SIZE;
    }

    Transformation transformation;
    // Keeps the result of the transformation's own Load, so the test can tell a failed read from a
    // holder that was not loaded at all.
    bool loaded = false;
};

FM3_IMPLEMENT_TYPE(Holder, "TransformationTest.Holder", Object)

std::string Save(Holder* holder)
{
    Stream stream;
    stream.Insert(holder);
    // The objects have to be registered between inserting the holder and saving.
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
        return std::string();
    // The bytes are copied into a string so that the buffer, allocated by the stream, can be given
    // back to the engine's allocator here. A failed save shows as an empty string.
    std::string bytes(buffer, static_cast<std::size_t>(length));
    SystemCalls::Deallocate(buffer);
    return bytes;
}

// The 63 bytes sit just before the record's dynamic-attribute count.
std::string StreamForm(const std::string& bytes)
{
    // Counts back from the end: 4 bytes of count, then the 63 wanted. This holds only if the
    // holder's record is the last thing in the stream, so just one object may be saved.
    return bytes.substr(bytes.size() - 4 - Transformation::STREAM_SIZE, Transformation::STREAM_SIZE);
}

std::string Le(std::initializer_list<float> values)
{
    std::string out;
    for (float f : values)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Lowest byte first: 1.0f has the bits 0x3F800000 and gives 00 00 80 3F.
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((bits >> (8 * k)) & 0xff);
    }
    return out;
}

TEST(Transformation, StreamFormIs63Bytes)
{
    // Needed before the load below, which has to create a Holder from the type name in the stream.
    Object::InstallFactory(Holder::ClassType(), &Holder::Factory);
    Pointer<Holder> holder(new Holder);
    const std::string bytes = Save(holder);
    ASSERT_FALSE(bytes.empty());
    // Nine matrix entries row by row, three translation and three scale values make 15 floats or
    // 60 bytes; one byte for each of the three flags completes the 63. The string gets an explicit
    // length, as the zero bytes of the second check would otherwise end it.
    EXPECT_EQ(StreamForm(bytes),
              Le({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1}) + std::string("\x01\x01\x01", 3));

    holder->transformation.SetMatrix(shear);
    holder->transformation.SetTranslate(Vector3f(-1, 2.5f, 1e-3f));
    holder->transformation.SetScale(Vector3f(4, 5, 6));
    const std::string changed = Save(holder);
    // The form has a fixed size: what the transformation contains does not change the length of
    // the record.
    ASSERT_EQ(changed.size(), bytes.size());
    EXPECT_EQ(StreamForm(changed),
              Le({1, 0.5f, 0, 0, 2, 0, 0.25f, 0, 1, -1, 2.5f, 1e-3f, 4, 5, 6}) + std::string(3, '\0'));

    Stream stream;
    ASSERT_TRUE(stream.Load(changed.data(), static_cast<int>(changed.size())));
    // Loading reads the records and linking completes them, so the objects are asked for only
    // after both.
    ASSERT_TRUE(stream.Link());
    ASSERT_EQ(stream.GetObjectCount(), 1);
    Pointer<Holder> loaded(static_cast<Holder*>(stream.GetObjectAt(0)));
    EXPECT_TRUE(loaded->loaded);
    const Transformation& t = loaded->transformation;
    // For a general transformation GetRotate returns the full matrix, not a rotation.
    EXPECT_EQ(t.GetRotate(), shear);
    EXPECT_EQ(t.GetTranslate(), Vector3f(-1, 2.5f, 1e-3f));
    EXPECT_EQ(t.GetScale(), Vector3f(4, 5, 6));
    EXPECT_FALSE(t.IsIdentity());
    EXPECT_FALSE(t.IsRotationScale());
    EXPECT_FALSE(t.IsUniformScale());
}

} // namespace
