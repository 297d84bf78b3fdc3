/*
 * Carries an error as wide title and detail for the JSON body, and beside them a UTF-8 "title:
 * detail" text built at construction, so that what() only hands out a pointer.
 */
#include "db_service/core/ServiceException.h"

#include "core/TextConv.h"
#include "json/JsonValue.h"

namespace Web::Restinio {

// message_ reads the members, not the moved-from parameters; it is declared last and so
// initialised last.
ServiceException::ServiceException(std::wstring title, int32_t status, std::wstring detail)
    : Title(std::move(title)), Status(status), Detail(std::move(detail)),
      message_(cmn::WideToUtf8(Title + L": " + Detail)) {}

ServiceException::ServiceException(const std::string& title, int32_t status, const std::string& detail)
    : Title(cmn::Utf8ToWide(title)), Status(status), Detail(cmn::Utf8ToWide(detail)), message_(title + ": " + detail) {}

void ServiceException::ToJson(JSON::Value& value) const {
  value.Item(L"Title").SetString(Title);
  value.Item(L"Status").SetInt32(Status);
  value.Item(L"Detail").SetString(Detail);
}

void ServiceException::FromJson(const JSON::Value& value) {
  Title = value.Get<std::wstring>(L"Title", std::wstring());
  Status = value.Get<int32_t>(L"Status", 0);
  Detail = value.Get<std::wstring>(L"Detail", std::wstring());
}

}  // namespace Web::Restinio
