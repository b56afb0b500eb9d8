#include "forms/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

TComponent* TComponent::FindComponent(const String& Name) const {
  for (TComponent* c : components_)
    if (c->name_ == Name) return c;
  return nullptr;
}

void TComponent::DestroyComponents() {
  // Last created first; each one takes itself off the list as it goes.
  while (!components_.empty()) delete components_.back();
}

// A component that is neither placed nor set by a description: an image list, say.
void TComponent::Place(TForm&, TComponent*, const TComponentRow&) {}
void TComponent::ApplyDesign(const TDesignSettings&, const String&) {}
