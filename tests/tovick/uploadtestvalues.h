#pragma once
// The exam, school, bucket and URL prefix that the upload tests and their
// helper process configure the library with.
namespace uploadtest {

constexpr const char* kBucket = "orvo-scan";
constexpr const char* kUrlPrefix = "https://cdn.example.org/";
constexpr const char* kExam = "E88";
constexpr const char* kSchool = "S12";
constexpr const char* kCloudPublicKey = "pub-1";
constexpr const char* kCloudPrivateKey = "priv-1";

}  // namespace uploadtest
