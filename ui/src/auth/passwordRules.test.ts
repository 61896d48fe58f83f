import { describe, expect, it } from "vitest";

import { clockText, resendLeft, resetErrors, strengthOf } from "./passwordRules";

describe("password reset rules", () => {
  it.each([
    ["", 0, "Enter a password"],
    ["abc", 1, "Weak password"],
    ["abc1", 2, "Weak password"],
    ["Abc1", 3, "Medium password"],
    ["Abcdefg1x", 4, "Strong password"],
    ["Abcdef1!", 5, "Strong password"],
  ])("%j meets %i rules: %s", (password, met, word) => {
    expect(strengthOf(password)).toMatchObject({ met, word });
  });

  it.each([
    {
      name: "nine characters without a special one",
      otp: "123456",
      password: "Abcdefgh1",
      confirmation: "Abcdefgh1",
      errors: { otp: [], newPassword: ["Must contain a special character"], confirmPassword: [] },
    },
    {
      name: "six characters",
      otp: "abcdef",
      password: "Ab1!xy",
      confirmation: "Ab1!xy",
      errors: { otp: [], newPassword: ["Password must be at least 8 characters"], confirmPassword: [] },
    },
    {
      name: "a short code and a differing confirmation",
      otp: "12345",
      password: "Abcdef1!",
      confirmation: "Abcdef1?",
      errors: { otp: ["OTP must be 6 digits"], newPassword: [], confirmPassword: ["Passwords do not match"] },
    },
    {
      name: "nothing typed",
      otp: "",
      password: "",
      confirmation: "",
      errors: {
        otp: ["OTP must be 6 digits"],
        newPassword: [
          "Password must be at least 8 characters",
          "Must contain an uppercase letter",
          "Must contain a lowercase letter",
          "Must contain a digit",
          "Must contain a special character",
        ],
        confirmPassword: ["Confirm your password"],
      },
    },
  ])("$name", ({ otp, password, confirmation, errors }) => {
    expect(resetErrors(otp, password, confirmation)).toEqual(errors);
  });

  const sent = 1_000_000;
  it.each([
    [String(sent), sent, 300, "5:00"],
    [String(sent), sent + 100_000, 200, "3:20"],
    [String(sent), sent + 55_500, 245, "4:05"],
    [String(sent), sent + 300_000, 0, "0:00"],
    [String(sent), sent + 900_000, 0, "0:00"],
    [null, sent, 0, "0:00"],
    ["later", sent, 0, "0:00"],
  ])("sent at %s, now %i: %i s left (%s)", (stored, now, left, text) => {
    expect(resendLeft(stored, now)).toBe(left);
    expect(clockText(left)).toBe(text);
  });
});
