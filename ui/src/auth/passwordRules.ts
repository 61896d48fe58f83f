// The password and code rules of the password reset.

export const STRENGTH_RULES: { text: string; test: (password: string) => boolean }[] = [
  { text: "At least 8 characters", test: (p) => p.length >= 8 },
  { text: "At least one number", test: (p) => /[0-9]/.test(p) },
  { text: "At least one lowercase letter", test: (p) => /[a-z]/.test(p) },
  { text: "At least one uppercase letter", test: (p) => /[A-Z]/.test(p) },
  { text: "At least one special character", test: (p) => /[^A-Za-z0-9]/.test(p) },
];

export function strengthOf(password: string): { met: number; word: string; colour: string } {
  const met = STRENGTH_RULES.filter((rule) => rule.test(password)).length;
  if (met === 0) return { met, word: "Enter a password", colour: "bg-gray-200" };
  if (met <= 2) return { met, word: "Weak password", colour: "bg-red-500" };
  if (met === 3) return { met, word: "Medium password", colour: "bg-amber-500" };
  return { met, word: "Strong password", colour: "bg-green-500" };
}

export interface ResetErrors {
  otp: string[];
  newPassword: string[];
  confirmPassword: string[];
}

export function resetErrors(otp: string, password: string, confirmation: string): ResetErrors {
  const errors: ResetErrors = { otp: [], newPassword: [], confirmPassword: [] };
  if (otp.length !== 6) errors.otp.push("OTP must be 6 digits");
  if (password.length < 8) errors.newPassword.push("Password must be at least 8 characters");
  if (!/[A-Z]/.test(password)) errors.newPassword.push("Must contain an uppercase letter");
  if (!/[a-z]/.test(password)) errors.newPassword.push("Must contain a lowercase letter");
  if (!/[0-9]/.test(password)) errors.newPassword.push("Must contain a digit");
  if (!/[^A-Za-z0-9]/.test(password)) errors.newPassword.push("Must contain a special character");
  if (!confirmation) errors.confirmPassword.push("Confirm your password");
  if (confirmation !== password) errors.confirmPassword.push("Passwords do not match");
  return errors;
}

export const RESEND_SECONDS = 300;

// Seconds left before a new code may be asked for, from the stored send time.
export function resendLeft(sentAt: string | null, now: number): number {
  const sent = Number(sentAt);
  if (!sentAt || !Number.isFinite(sent)) return 0;
  const elapsed = Math.floor((now - sent) / 1000);
  return elapsed >= RESEND_SECONDS ? 0 : Math.min(RESEND_SECONDS, RESEND_SECONDS - elapsed);
}

export function clockText(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}
