#pragma once

namespace Fm3
{

// A vector of doubles whose size is chosen at run time. An empty vector has
// size 0 and no storage.
class DenseVector
{
public:
    // size <= 0: empty; otherwise size entries, all 0.
    explicit DenseVector(int size = 0);
    DenseVector(const DenseVector& other);
    ~DenseVector();

    // Source size <= 0: becomes empty; otherwise takes the source's size and
    // entries.
    DenseVector& operator=(const DenseVector& other);

    // Frees the entries; size <= 0: empty; otherwise size new entries, all 0.
    void SetSize(int size);
    int GetSize() const { return size; }
    double& operator[](int i) { return entries[i]; }
    double operator[](int i) const { return entries[i]; }
    const double* GetEntries() const { return entries; }

private:
    void Free();

    int size;
    double* entries;
};

} // namespace Fm3
