#pragma once
// RESTinio 0.6 on Boost.Asio (RESTINIO_USE_BOOST_ASIO=shared, set on the
// library): Boost 1.74's Asio needs <utility> before it under C++20.

#include <utility>

#include <restinio/all.hpp>
#include <restinio/tls.hpp>
