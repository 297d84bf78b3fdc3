#pragma once
// Web::Restinio::ServiceException: how request handling in the event log
// service asks for an error reply with a given HTTP status. Anything a route
// handler calls may throw it (a bad parameter, a database that cannot be
// reached, a query cut off); the router (WebRouter.h) turns it into the reply.
// Its JSON form {"Detail", "Status", "Title"} is the error body of the whole
// REST interface.
//
// Thread affinity: none; an exception object belongs to the thread that
// handles it.

#include <cstdint>
#include <exception>
#include <string>

namespace JSON {
class Value;
}

namespace Web::Restinio {

class ServiceException : public std::exception {
 public:
  ServiceException(std::wstring title, int32_t status, std::wstring detail);
  // UTF-8 title and detail.
  ServiceException(const std::string& title, int32_t status, const std::string& detail);
  ~ServiceException() override = default;

  const char* what() const noexcept override { return message_.c_str(); }
  // Sets "Title", "Status" and "Detail".
  virtual void ToJson(JSON::Value& value) const;
  // Reads the three members; missing or mistyped ones give "" or 0.
  virtual void FromJson(const JSON::Value& value);

  std::wstring Title;
  int32_t Status = 0;
  std::wstring Detail;

 private:
  std::string message_;
};

}  // namespace Web::Restinio
