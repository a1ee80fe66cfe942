/*
 * Provides a chained hash map and a chained hash set built on one multiplicative bucket function,
 * with a type-erased base through which the map can be searched and walked by untyped pointers. A
 * key is reduced to a 32-bit word, the word to a bucket, and the bucket's chain is searched with
 * ==, so colliding words cost time but never mix up keys. The bucket count is fixed at
 * construction, so chains lengthen as entries are added. Each container owns its nodes and holds a
 * single cursor, so it supports one walk at a time, begun with GetFirst and continued with
 * GetNext.
 */
#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/TypeWord.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Fm3
{

// The key word the bucket function starts from. The engine defines it as the
// first four bytes of the key: for a String that is its length, for a pointer
// its address (the low 32 bits here), for an integer the integer itself.
template <typename K>
std::uint32_t HashKeyWord(const K& key)
{
    // Strings of equal length get the same word and share a bucket; only the key comparison tells
    // them apart.
    if constexpr (std::is_same_v<K, String>)
        return static_cast<std::uint32_t>(key.GetLength());
    else if constexpr (std::is_pointer_v<K>)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
    else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>)
        return static_cast<std::uint32_t>(key);
    else
    {
        // A key shorter than 4 bytes leaves the rest of the word zero. Keys that compare equal
        // must also agree in these bytes, or a search would look in the wrong bucket.
        std::uint32_t word = 0;
        std::memcpy(&word, &key, sizeof(K) < 4 ? sizeof(K) : 4);
        return word;
    }
}

// Multiplicative bucket function with the golden-ratio constant: the bucket
// of a word whose remainder by the table size is r.
inline int HashBucketOfRemainder(std::uint32_t r, int tableSize)
{
    static const double golden = (std::sqrt(5.0) - 1.0) * 0.5;
    // Both values are never negative, so truncation takes their floor.
    const double product = static_cast<double>(r) * golden;
    // The fraction is below 1, so the bucket stays below tableSize. For r = 3 and 10 buckets, 3 *
    // 0.618 is about 1.854, the fraction 0.854, and the bucket 8.
    const double fraction = product - static_cast<double>(static_cast<std::uint64_t>(product));
    return static_cast<int>(static_cast<double>(tableSize) * fraction);
}

// Needs a tableSize above 0. Word 23 with 10 buckets leaves the remainder 3, so it shares bucket 8
// with word 3.
inline int HashBucket(std::uint32_t word, int tableSize)
{
    return HashBucketOfRemainder(word % static_cast<std::uint32_t>(tableSize), tableSize);
}

// Type-erased view of any HashTable, used by the attribute code.
class HashTableBase
{
public:
    virtual ~HashTableBase() = default;
    virtual int GetQuantity() const = 0;
    virtual String GetKeyTypeName() const = 0;
    virtual String GetValueTypeName() const = 0;
    // The pointer must refer to an object of the table's own key type, because HashTable casts it
    // back without a check; GetFirst and GetNext take their key pointer on the same terms.
    virtual void* FindValue(const void* key) = 0;
    virtual void BindValue(void* value, void* output) = 0;
    virtual int GetKeySize() const = 0;
    virtual int GetValueSize() const = 0;
    // Both walking calls return the value and copy its key to key unless that is null; a null
    // result ends the walk.
    virtual void* GetFirst(void* key) = 0;
    virtual void* GetNext(void* key) = 0;

protected:
    String keyTypeName;
    String valueTypeName;
};

// Chained hash table with a fixed number of buckets. Iteration follows the
// bucket order, most recently inserted first within a bucket.
template <typename K, typename V>
class HashTable : public HashTableBase
{
    struct Node
    {
        K key;
        V value;
        Node* next;
    };

public:
    using HashFunction = std::uint32_t (*)(const K*);

    // A size of 0 or less becomes one bucket, which keeps the modulo in HashBucket from dividing
    // by zero. The trailing () sets the buckets to null, as the chain loops require.
    explicit HashTable(int size)
        : hashFunction(nullptr), tableSize(size > 0 ? size : 1), quantity(0), table(new Node*[tableSize]()),
          iterBucket(0), iterNode(nullptr)
    {
        keyTypeName = TypeWordOf<K>();
        valueTypeName = TypeWordOf<V>();
    }

    // A member-wise copy would leave two tables deleting the same nodes.
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    ~HashTable() override
    {
        RemoveAll();
        delete[] table;
    }

    // An existing key keeps its old value and the answer is false, so a value is replaced through
    // Find or by removing the entry first.
    bool Insert(const K& key, const V& value)
    {
        const int bucket = Bucket(key);
        for (Node* n = table[bucket]; n; n = n->next)
        {
            if (n->key == key)
                return false;
        }
        // The new node takes the old chain head as its next before becoming the head itself.
        table[bucket] = new Node{key, value, table[bucket]};
        ++quantity;
        return true;
    }

    // The returned pointer lasts until its entry is removed: nodes stay where they were allocated
    // and the buckets are never rebuilt.
    V* Find(const K& key)
    {
        for (Node* n = table[Bucket(key)]; n; n = n->next)
        {
            if (n->key == key)
                return &n->value;
        }
        return nullptr;
    }

    const V* Find(const K& key) const { return const_cast<HashTable*>(this)->Find(key); }

    bool Remove(const K& key)
    {
        const int bucket = Bucket(key);
        // Stays null while n heads the chain; the bucket slot is then relinked instead of a node.
        Node* previous = nullptr;
        for (Node* n = table[bucket]; n; previous = n, n = n->next)
        {
            if (n->key == key)
            {
                (previous ? previous->next : table[bucket]) = n->next;
                // Removing the entry the walk stands on ends the walk: GetNext then returns null
                // instead of following a deleted node. Removing another entry lets it go on.
                if (iterNode == n)
                    iterNode = nullptr;
                delete n;
                --quantity;
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        // quantity drops with each deleted node, so the loop stops after the last one without
        // visiting the remaining buckets.
        for (int b = 0; b < tableSize && quantity > 0; ++b)
        {
            while (table[b])
            {
                Node* n = table[b];
                table[b] = n->next;
                delete n;
                --quantity;
            }
        }
        iterNode = nullptr;
    }

    int GetQuantity() const override { return quantity; }
    String GetKeyTypeName() const override { return keyTypeName; }
    String GetValueTypeName() const override { return valueTypeName; }
    void* FindValue(const void* key) override { return Find(*static_cast<const K*>(key)); }
    void BindValue(void*, void*) override {}
    int GetKeySize() const override { return static_cast<int>(sizeof(K)); }
    int GetValueSize() const override { return static_cast<int>(sizeof(V)); }
    // The cast to K* selects the typed overload; passing the void pointer on would call this
    // method again.
    void* GetFirst(void* key) override { return GetFirst(static_cast<K*>(key)); }
    void* GetNext(void* key) override { return GetNext(static_cast<K*>(key)); }

    V* GetFirst(K* key = nullptr)
    {
        if (quantity <= 0)
            return nullptr;
        iterBucket = 0;
        iterNode = nullptr;
        return Advance(key);
    }

    V* GetNext(K* key = nullptr)
    {
        // iterNode is null before a walk, after its end and once its entry was removed, so further
        // calls keep returning null.
        if (quantity <= 0 || !iterNode)
            return nullptr;
        iterNode = iterNode->next;
        if (iterNode)
            return Emit(key);
        // The chain is finished, and Advance tests iterBucket itself first, so it must be stepped
        // on here.
        ++iterBucket;
        return Advance(key);
    }

private:
    int Bucket(const K& key) const
    {
        return HashBucket(hashFunction ? hashFunction(&key) : HashKeyWord(key), tableSize);
    }

    // Finds the first filled bucket from iterBucket on and puts the cursor at its head.
    V* Advance(K* key)
    {
        while (iterBucket < tableSize && !table[iterBucket])
            ++iterBucket;
        if (iterBucket >= tableSize)
            return nullptr;
        iterNode = table[iterBucket];
        return Emit(key);
    }

    // Needs iterNode to be set; the key is copied out, while the value is returned in place.
    V* Emit(K* key)
    {
        if (key)
            *key = iterNode->key;
        return &iterNode->value;
    }

    HashFunction hashFunction;
    // Must stay declared before table: members are initialised in declaration order, and the
    // allocation reads it.
    int tableSize;
    int quantity;
    Node** table;
    int iterBucket;
    Node* iterNode;
};

// Chained hash set of keys, with the table's bucket function and iteration.
template <typename K>
class HashSet
{
    struct Node
    {
        K key;
        Node* next;
    };

public:
    using BucketFunction = int (*)(const K*);

    explicit HashSet(int size)
        : bucketFunction(nullptr), tableSize(size > 0 ? size : 1), quantity(0), table(new Node*[tableSize]()),
          iterBucket(0), iterNode(nullptr)
    {
    }

    HashSet(const HashSet&) = delete;
    HashSet& operator=(const HashSet&) = delete;

    ~HashSet()
    {
        RemoveAll();
        delete[] table;
    }

    // A key already present is left alone, and the caller is not told.
    void Insert(const K& key)
    {
        const int bucket = Bucket(key);
        for (Node* n = table[bucket]; n; n = n->next)
        {
            if (n->key == key)
                return;
        }
        table[bucket] = new Node{key, table[bucket]};
        ++quantity;
    }

    // Returns the stored key itself. Changing it in a way that alters its word would leave it in a
    // bucket where later searches don't look.
    K* Find(const K& key)
    {
        for (Node* n = table[Bucket(key)]; n; n = n->next)
        {
            if (n->key == key)
                return &n->key;
        }
        return nullptr;
    }

    bool Remove(const K& key)
    {
        const int bucket = Bucket(key);
        Node* previous = nullptr;
        for (Node* n = table[bucket]; n; previous = n, n = n->next)
        {
            if (n->key == key)
            {
                (previous ? previous->next : table[bucket]) = n->next;
                // As in HashTable, removing the current key ends the walk.
                if (iterNode == n)
                    iterNode = nullptr;
                delete n;
                --quantity;
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        for (int b = 0; b < tableSize && quantity > 0; ++b)
        {
            while (table[b])
            {
                Node* n = table[b];
                table[b] = n->next;
                delete n;
                --quantity;
            }
        }
        // The cursor's node is gone too, so a walk must begin again with GetFirst.
        iterNode = nullptr;
    }

    int GetQuantity() const { return quantity; }

    K* GetFirst()
    {
        if (quantity <= 0)
            return nullptr;
        iterBucket = 0;
        iterNode = nullptr;
        return Advance();
    }

    // Steps along the chain first, then on to the next filled bucket.
    K* GetNext()
    {
        if (quantity <= 0 || !iterNode)
            return nullptr;
        iterNode = iterNode->next;
        if (iterNode)
            return &iterNode->key;
        ++iterBucket;
        return Advance();
    }

private:
    int Bucket(const K& key) const
    {
        if (bucketFunction)
            return bucketFunction(&key);
        return HashBucket(HashKeyWord(key), tableSize);
    }

    K* Advance()
    {
        while (iterBucket < tableSize && !table[iterBucket])
            ++iterBucket;
        if (iterBucket >= tableSize)
            return nullptr;
        iterNode = table[iterBucket];
        return &iterNode->key;
    }

    BucketFunction bucketFunction;
    // Read by the allocation of table, so it must stay declared before it.
    int tableSize;
    int quantity;
    Node** table;
    int iterBucket;
    Node* iterNode;
};

} // namespace Fm3
