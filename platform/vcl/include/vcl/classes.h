// Components that own components, and lists of lines.
#ifndef QUELLOR_VCL_CLASSES_H
#define QUELLOR_VCL_CLASSES_H

#include <cstddef>
#include <vector>

#include <vcl/system.h>

namespace vcl {

// One property of a form description as a component reads it (platform/vcl/src).
class PropertyReader;

// Owns the components created with it as their owner and destroys them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    String ClassName() const override { return "TComponent"; }

    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }
    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const String& name) const;

    // Takes one property of the component's form description: true when the class has
    // a property of that name, false when it has none. A value the property cannot
    // take throws EReadError. Each class reads its own and hands the rest to its base.
    virtual bool ReadProperty(PropertyReader& property);

protected:
    // Destroys the owned components now, last created first.
    void DestroyComponents();

private:
    String name_;
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

// An ordered list of text lines.
class TStrings : public TObject {
public:
    String ClassName() const override { return "TStrings"; }
    // Appends one line at the end and returns its index.
    virtual int Add(const String& S);
    // Removes every line.
    void Clear();
    int Count() const { return static_cast<int>(lines_.size()); }
    const String& Strings(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    const String& operator[](int index) const { return Strings(index); }
    // The lines joined, each followed by "\r\n".
    String Text() const;

protected:
    // Called after a line was added, with its index, and after the lines were cleared.
    virtual void Added(int /*index*/) {}
    virtual void Cleared() {}

private:
    std::vector<String> lines_;
};

}  // namespace vcl

#endif
