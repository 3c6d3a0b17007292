// vcl's ground floor: strings, the exception family, the root class, event handlers and
// small sets.
#ifndef QUELLOR_VCL_SYSTEM_H
#define QUELLOR_VCL_SYSTEM_H

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace vcl {

// 8-bit byte strings, passed on unchanged.
using String = std::string;

// The root of the exception family that start-up and event dispatch catch and show.
class Exception : public std::exception {
public:
    explicit Exception(String message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    String Message;
};

// A form description that cannot be read: a bad token, an unknown property or handler.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// A form description naming a class vcl does not register.
class EClassNotFound : public Exception {
public:
    using Exception::Exception;
};

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    // The class's name, as the form description names it.
    virtual String ClassName() const { return "TObject"; }
};

// Sender is the control that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A set over an enumeration of at most 32 members.
template <class Enum>
class Set {
public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<Enum> members) {
        for (Enum m : members) bits_ |= bit(m);
    }
    constexpr bool Contains(Enum m) const { return (bits_ & bit(m)) != 0; }
    constexpr Set& operator<<(Enum m) { bits_ |= bit(m); return *this; }
    constexpr Set& operator>>(Enum m) { bits_ &= ~bit(m); return *this; }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(Set a, Set b) { return a.bits_ == b.bits_; }

private:
    static constexpr std::uint32_t bit(Enum m) { return std::uint32_t{1} << static_cast<unsigned>(m); }
    std::uint32_t bits_ = 0;
};

}  // namespace vcl

#endif
