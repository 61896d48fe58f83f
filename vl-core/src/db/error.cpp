#include "db/error.h"

namespace vl::db {

DbError DbError::driver(SqlError error) {
  DbError e(Kind::Driver, error.message);
  e.sql_ = std::move(error);
  return e;
}

DbError DbError::already_initialised() { return DbError(Kind::AlreadyInitialised, {}); }
DbError DbError::config(std::string text) { return DbError(Kind::Config, std::move(text)); }
DbError DbError::io(std::string text) { return DbError(Kind::Io, std::move(text)); }
DbError DbError::json(std::string text) { return DbError(Kind::Json, std::move(text)); }

std::string DbError::display() const {
  switch (kind_) {
    case Kind::Driver:
      return fmt::format("Driver error: {}", text_);
    case Kind::AlreadyInitialised:
      return "Database already initialised";
    case Kind::Config:
      return fmt::format("Config error: {}", text_);
    case Kind::Io:
      return fmt::format("IO error: {}", text_);
    case Kind::Json:
      return fmt::format("JSON error: {}", text_);
  }
  return {};
}

std::string DbError::debug() const {
  switch (kind_) {
    case Kind::Driver:
      return fmt::format("Driver(SqlError {{ code: {}, message: {:?} }})", sql_.code, sql_.message);
    case Kind::AlreadyInitialised:
      return "AlreadyInitialised";
    case Kind::Config:
      return fmt::format("Config({:?})", text_);
    case Kind::Io:
      return fmt::format("Io({:?})", text_);
    case Kind::Json:
      return fmt::format("Json({:?})", text_);
  }
  return {};
}

std::optional<std::string> DbError::cause() const {
  switch (kind_) {
    case Kind::Driver:
    case Kind::Io:
    case Kind::Json:
      return text_;
    case Kind::AlreadyInitialised:
    case Kind::Config:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vl::db
