#pragma once
// The base of every controller of a brain. A derived brain creates its
// controllers after the base Init, keeps them in the brain's controllers map
// by id and looks them up by id; the brain's Deinit deletes them in
// ascending id order.

#include <cstdint>

namespace Core {

class BaseController {
 public:
  explicit BaseController(int32_t id) : id_(id) {}
  BaseController(const BaseController&) = delete;
  BaseController& operator=(const BaseController&) = delete;
  virtual ~BaseController() = default;

  int32_t GetId() const { return id_; }

 private:
  const int32_t id_;
};

}  // namespace Core
