#pragma once
// The base of every form, control and non-visual component: a name, a Tag, and an owner that
// destroys what it owns (last created first) when it is destroyed itself.
#include <functional>
#include <vector>

#include "system/Text.h"

struct TComponentRow;
struct TDesignSettings;
class TForm;

class TObject {
 public:
  virtual ~TObject() = default;
};

// Event types. Sender is the component that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  String Name() const { return name_; }
  void SetName(const String& Name) { name_ = Name; }
  int Tag() const { return tag_; }
  void SetTag(int Tag) { tag_ = Tag; }
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int Index) const { return components_[static_cast<size_t>(Index)]; }
  // The owned component of that name (exact), nullptr when there is none.
  TComponent* FindComponent(const String& Name) const;
  // Destroys every owned component now, last created first.
  void DestroyComponents();

  // Platform use, by TForm::Load for a row of a form's description, each kind doing its own
  // part. Place puts the component where its row says (Parent: the component the row names,
  // the form for none, nullptr when the form has no such component); ApplyDesign then takes
  // the row's design text and other settings. What a kind does not use it ignores.
  virtual void Place(TForm& Form, TComponent* Parent, const TComponentRow& Row);
  virtual void ApplyDesign(const TDesignSettings& Settings, const String& Text);

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
  String name_;
  int tag_ = 0;
};
