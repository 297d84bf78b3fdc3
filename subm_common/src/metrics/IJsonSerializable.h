#pragma once
// The interface of everything in the metrics library that has a JSON form.

namespace JSON {
class Value;
}

namespace metrics {

class IJsonSerializable {
 public:
  // Makes `target` an object when it is undefined and writes the members.
  virtual void Serialize(JSON::Value& target) const = 0;
  // Reads the members back; false when a required part is missing or wrong.
  // May throw JSON::Exception for a missing required member; the array
  // readers turn that into false.
  virtual bool Deserialize(const JSON::Value& source) = 0;

 protected:
  // Never deleted through this interface.
  IJsonSerializable() = default;
  IJsonSerializable(const IJsonSerializable&) = default;
  IJsonSerializable& operator=(const IJsonSerializable&) = default;
  ~IJsonSerializable() = default;
};

}  // namespace metrics
