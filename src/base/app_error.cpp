#include "base/app_error.h"

#include "base/json.h"
#include "base/messages.h"

namespace tarnovell {

std::string AppError::display() const {
  struct Visit {
    std::string operator()(const WrongPassword&) const { return std::string(msg::WrongPassword); }
    std::string operator()(const Locked&) const { return std::string(msg::Locked); }
    std::string operator()(const Message& m) const { return m.text; }
    std::string operator()(const Io& io) const {
      return std::string(msg::FileErrorPrefix) + io.code.message();
    }
  };
  return std::visit(Visit{}, v_);
}

Json error_to_json(const AppError& e) {
  return Json(e.display());
}

}  // namespace tarnovell
