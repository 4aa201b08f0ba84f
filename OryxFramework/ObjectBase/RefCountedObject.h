#pragma once
// Intrusive reference counting: the common base of the framework's objects,
// the owning smart pointers RCPtr/ConstRCPtr and the copy-on-share rule.
//
// Internal references. Some references only exist because the object took
// part in something (a registration, a list of participants, a self-link);
// they would keep it alive in a cycle. Each such reference is a real
// reference (AddRef) that is also counted as internal. The holders:
//   - a distributor, for each registration: one reference to the client and
//     one to itself (LNotificationDistributor::AddClient), both internal;
//   - a client, for each distributor in its list (LNotificationClient);
//   - the process list of distributors with registrations, one per listed
//     distributor (NotificationDistributor.cpp);
//   - a queue that delivers into itself, such as a center (LNotificationQueue::
//     SetDistributor).
// Who takes one takes the reference first and then counts it as internal;
// who drops one lowers the internal count first and then releases. In
// between the object seems to have one outside owner more, never fewer.
// When a release finds that its caller is the last outside owner while
// internal references remain, it first calls ReleaseInternalReferences,
// which lets the holders go (ending the registrations), and then drops the
// caller's reference.
//
// Both counts live in one atomic word, so every reader sees a pair that
// existed at one moment, and a release decides with one compare-and-swap
// whether it is the last outside owner: of two owners releasing at once
// exactly one is. The hook runs on the thread of that last release, so an
// object shared with another thread must have an owner of its own on the
// thread that may run the hook (the GUI thread for the notification
// centers: the center manager).
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/StringFwd.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Oryx {

template <class T> class ConstRCPtr;
template <class T> class RCPtr;

class IStringable {
public:
    virtual String ToString() const = 0;

protected:
    ~IStringable() = default;
};

class IUndoable : public IStringable {
public:
    virtual void Undo() = 0;

protected:
    ~IUndoable() = default;
};

class LRefCountedObject : public IUndoable {
public:
    LRefCountedObject() noexcept = default;
    // A copy is a new object: it starts unowned and shareable.
    LRefCountedObject(const LRefCountedObject&) noexcept : IUndoable() {}
    LRefCountedObject& operator=(const LRefCountedObject&) noexcept { return *this; }

    // Slot order: ToString, Undo, AddRef, Release, ReleaseInternalReferences,
    // CreateCopy, destructor.
    String ToString() const override;
    void Undo() override {
        ORYX_RAISE(LogicError, "Undo() not implemented for RefCountedObject", "Oryx::LRefCountedObject::Undo");
    }
    virtual std::int32_t AddRef() const noexcept {
        return Total(m_counts.fetch_add(kOneReference, std::memory_order_relaxed) + kOneReference);
    }
    virtual std::int32_t Release() const;
    virtual ORYXRESULT ReleaseInternalReferences();
    virtual ConstRCPtr<LRefCountedObject> CreateCopy() const;
    virtual ~LRefCountedObject() = default;

    // With true the object must have at most one owner (else a runtime error);
    // false is always allowed.
    void SetUnshareable(bool unshareable);
    bool IsShareable() const noexcept { return m_shareable; }

    std::int32_t GetRefCount() const noexcept { return Total(m_counts.load(std::memory_order_acquire)); }
    std::int32_t GetInternalRefCount() const noexcept { return Internal(m_counts.load(std::memory_order_acquire)); }

    // Counts `count` references already taken as internal, or no longer so
    // (see the top of this file).
    void AddInternalReferences(std::int32_t count) const noexcept {
        m_counts.fetch_add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(count)) << 32,
                           std::memory_order_relaxed);
    }
    void RemoveInternalReferences(std::int32_t count) const noexcept {
        m_counts.fetch_sub(static_cast<std::uint64_t>(static_cast<std::uint32_t>(count)) << 32,
                           std::memory_order_relaxed);
    }

private:
    // The low half counts every reference, the high half the internal ones.
    static constexpr std::uint64_t kOneReference = 1;
    static constexpr std::int32_t Total(std::uint64_t counts) noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(counts));
    }
    static constexpr std::int32_t Internal(std::uint64_t counts) noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(counts >> 32));
    }

    mutable std::atomic<std::uint64_t> m_counts{0};
    // Runs of the release hook in progress: releases made by the hook itself
    // do not start it again.
    mutable std::atomic<std::int32_t> m_releaseHookNesting{0};
    bool m_shareable = true;
};

// Owning pointer with const access. Null is allowed.
template <class T> class ConstRCPtr {
    template <class U> friend class ConstRCPtr;

public:
    using element_type = T;

    ConstRCPtr() noexcept = default;
    ConstRCPtr(std::nullptr_t) noexcept {}
    ConstRCPtr(const T* p) { Attach(const_cast<T*>(p)); }
    ConstRCPtr(const ConstRCPtr& other) { Attach(other.m_p); }
    ConstRCPtr(ConstRCPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // Conversion towards a base class.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ConstRCPtr(const ConstRCPtr<U>& other) {
        Attach(static_cast<T*>(other.m_p));
    }
    // Checked downcast: empty when the pointee is not a T.
    template <class U, class = std::enable_if_t<!std::is_convertible_v<U*, T*> && std::is_base_of_v<U, T>>>
    explicit ConstRCPtr(const ConstRCPtr<U>& other, int = 0) {
        Attach(dynamic_cast<T*>(other.m_p));
    }
    ~ConstRCPtr() { Reset(); }

    ConstRCPtr& operator=(const ConstRCPtr& other) {
        Attach(other.m_p);
        return *this;
    }
    ConstRCPtr& operator=(ConstRCPtr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    ConstRCPtr& operator=(const T* p) {
        Attach(const_cast<T*>(p));
        return *this;
    }
    ConstRCPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    void Reset() {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }

    const T* Get() const noexcept { return m_p; }
    const T* get() const noexcept { return m_p; }
    const T* operator->() const noexcept { return m_p; }
    const T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool IsNull() const noexcept { return m_p == nullptr; }

    template <class U> bool operator==(const ConstRCPtr<U>& other) const noexcept {
        return static_cast<const void*>(Base(m_p)) == static_cast<const void*>(Base(other.m_p));
    }
    bool operator==(const T* p) const noexcept { return m_p == p; }
    bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }

    // Makes this pointer the only owner of its pointee, copying it when shared.
    void Unshare();

protected:
    // Every construction or assignment that makes this point somewhere.
    void Attach(T* p) {
        if (p == m_p)
            return;
        T* old = m_p;
        m_p = p;
        if (p) {
            p->AddRef();
            if (!p->IsShareable())
                UnshareReleasing(old);
        }
        if (old)
            old->Release();
    }

    T* m_p = nullptr;

private:
    static const LRefCountedObject* Base(const T* p) noexcept { return p; }
    template <class U> static const LRefCountedObject* Base(const U* p) noexcept { return p; }

    // Unshare while a previous pointee is still to be released by the caller;
    // on failure the previous pointee is released before raising.
    void UnshareReleasing(T* old) {
        try {
            Unshare();
        } catch (...) {
            if (old)
                old->Release();
            throw;
        }
    }
};

// Owning pointer with mutable access.
template <class T> class RCPtr : public ConstRCPtr<T> {
    using Base = ConstRCPtr<T>;

public:
    RCPtr() noexcept = default;
    RCPtr(std::nullptr_t) noexcept {}
    RCPtr(T* p) : Base(p) {}
    RCPtr(const RCPtr& other) : Base(other) {}
    RCPtr(RCPtr&& other) noexcept : Base(std::move(other)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RCPtr(const RCPtr<U>& other) : Base(other) {}
    template <class U, class = std::enable_if_t<!std::is_convertible_v<U*, T*> && std::is_base_of_v<U, T>>>
    explicit RCPtr(const ConstRCPtr<U>& other, int = 0) : Base(other, 0) {}

    RCPtr& operator=(const RCPtr& other) {
        Base::operator=(other);
        return *this;
    }
    RCPtr& operator=(RCPtr&& other) noexcept {
        Base::operator=(std::move(other));
        return *this;
    }
    RCPtr& operator=(T* p) {
        Base::operator=(p);
        return *this;
    }
    RCPtr& operator=(std::nullptr_t) {
        Base::Reset();
        return *this;
    }

    T* Get() const noexcept { return this->m_p; }
    T* get() const noexcept { return this->m_p; }
    T* operator->() const noexcept { return this->m_p; }
    T& operator*() const noexcept { return *this->m_p; }
};

// Hash support for containers keyed by pointer identity.
template <class T> const void* Identity(const ConstRCPtr<T>& p) noexcept {
    return static_cast<const LRefCountedObject*>(p.Get());
}

template <class T> void ConstRCPtr<T>::Unshare() {
    if (m_p == nullptr || m_p->GetRefCount() <= 1)
        return;
    ConstRCPtr<LRefCountedObject> copy = m_p->CreateCopy();
    T* typed = const_cast<T*>(dynamic_cast<const T*>(copy.Get()));
    T* old = m_p;
    m_p = typed;
    if (typed)
        typed->AddRef();
    old->Release();
    if (m_p == nullptr) {
        const std::string typeName = TypeDisplayName<T>();
        ORYX_RAISE(LogicError, typeName, "Oryx::ConstRCPtr<" + typeName + ">::Unshare");
    }
}

inline ConstRCPtr<LRefCountedObject> LRefCountedObject::CreateCopy() const {
    ORYX_RAISE(LogicError, "CreateCopy() not implemented for RefCountedObject", "Oryx::LRefCountedObject::CreateCopy");
}

} // namespace Oryx
