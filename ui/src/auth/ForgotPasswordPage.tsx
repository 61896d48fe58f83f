// Forgotten password: a six-character code by e-mail, then a new password with it. The step
// survives a reload; a new code may be asked for five minutes after the last.
import axios from "axios";
import { LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useNavigate } from "react-router";

import { Button } from "@/components/ui/button";
import { Field, INPUT_CLASS, PasswordInput } from "@/components/ui/field";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";
import { cn } from "@/lib/utils";
import { PAGE_API_BASE } from "./api";
import {
  RESEND_SECONDS,
  STRENGTH_RULES,
  clockText,
  resendLeft,
  resetErrors,
  strengthOf,
} from "./passwordRules";
import { isStrictEmail } from "./signInErrors";

interface Errors {
  email?: string;
  otp?: string[];
  newPassword?: string[];
  confirmPassword?: string;
  general?: string;
}

const STORED_KEYS = ["fpStep", "fpEmail", "fpOtpSentAt"];

function failureMessage(error: unknown, fallback: string): string {
  if (axios.isAxiosError(error)) {
    const message = (error.response?.data as { message?: unknown } | undefined)?.message;
    if (typeof message === "string" && message) return message;
  }
  return fallback;
}

interface InputFieldProps {
  value: string;
  onChange: (value: string) => void;
  disabled: boolean;
  errors?: string[];
}

export function OtpField({
  value,
  onChange,
  disabled,
  errors,
}: InputFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <Field id="otp" label="OTP" errors={errors}>
      <div className="relative" onClick={() => input.current?.focus()}>
        <input
          id="otp"
          ref={input}
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={6}
          className="absolute inset-0 opacity-0"
          value={value}
          disabled={disabled}
          onChange={(e) => onChange(e.target.value.slice(0, 6))}
        />
        <div className="flex gap-2" aria-hidden="true">
          {Array.from({ length: 6 }, (_, i) => (
            <span
              key={i}
              className={cn(
                "flex h-11 w-10 items-center justify-center rounded-md border text-lg",
                i === Math.min(value.length, 5) && "border-primary ring-2 ring-primary/30",
              )}
            >
              {value[i] ?? ""}
            </span>
          ))}
        </div>
      </div>
    </Field>
  );
}

export function PasswordStrengthField({
  value,
  onChange,
  disabled,
  errors,
}: InputFieldProps) {
  const strength = strengthOf(value);
  return (
    <Field id="new-password" label="New Password" errors={errors}>
      <PasswordInput
        id="new-password"
        autoComplete="new-password"
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
      />
      <div className="h-1.5 w-full rounded bg-gray-100">
        <div className={cn("h-1.5 rounded", strength.colour)} style={{ width: `${(strength.met / 5) * 100}%` }} />
      </div>
      <span className="text-xs font-normal" data-testid="strength">
        {strength.word}
      </span>
      <ul className="text-xs font-normal">
        {STRENGTH_RULES.map((rule) => {
          const met = rule.test(value);
          return (
            <li key={rule.text} data-met={met} className={met ? "text-green-600" : "text-muted-foreground"}>
              {met ? "✓" : "○"} {rule.text}
            </li>
          );
        })}
      </ul>
    </Field>
  );
}

export function ForgotPasswordPage() {
  const navigate = useNavigate();
  const [step, setStep] = useState<"email" | "reset">(() =>
    localStorage.getItem("fpStep") === "reset" ? "reset" : "email",
  );
  const [email, setEmail] = useState(() => localStorage.getItem("fpEmail") ?? "");
  const [otp, setOtp] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [errors, setErrors] = useState<Errors>({});
  const [busy, setBusy] = useState(false);
  const [success, setSuccess] = useState(false);
  const [countdown, setCountdown] = useState(() =>
    step === "reset" ? resendLeft(localStorage.getItem("fpOtpSentAt"), Date.now()) : 0,
  );

  useEffect(() => {
    if (step !== "reset" || countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((c) => Math.max(0, c - 1)), 1000);
    return () => clearTimeout(timer);
  }, [step, countdown]);

  const sendCode = async (event?: FormEvent) => {
    event?.preventDefault();
    setErrors({});
    if (!isStrictEmail(email)) {
      setErrors({ email: "Please enter a valid email" });
      return;
    }
    setBusy(true);
    try {
      await axios.post(`${PAGE_API_BASE}/auth/forgot-password`, { email });
      localStorage.setItem("fpStep", "reset");
      localStorage.setItem("fpEmail", email);
      localStorage.setItem("fpOtpSentAt", String(Date.now()));
      setStep("reset");
      setCountdown(RESEND_SECONDS);
    } catch (error) {
      setErrors({ general: failureMessage(error, "Failed to send OTP") });
    } finally {
      setBusy(false);
    }
  };

  const reset = async (event: FormEvent) => {
    event.preventDefault();
    setErrors({});
    const found = resetErrors(otp, newPassword, confirmation);
    if (found.otp.length || found.newPassword.length || found.confirmPassword.length) {
      setErrors({ otp: found.otp, newPassword: found.newPassword, confirmPassword: found.confirmPassword[0] });
      return;
    }
    setBusy(true);
    try {
      await axios.post(
        `${PAGE_API_BASE}/auth/reset-password`,
        { email, otp, newPassword },
        { headers: { "Content-Type": "application/json" } },
      );
      for (const key of STORED_KEYS) localStorage.removeItem(key);
      setSuccess(true);
    } catch (error) {
      setErrors({ general: failureMessage(error, "Reset failed") });
    } finally {
      setBusy(false);
    }
  };

  // Typing in a field clears that field's error.
  const editing = (set: (value: string) => void, field: keyof Errors) => (value: string) => {
    set(value);
    setErrors((er) => ({ ...er, [field]: undefined }));
  };

  const editEmail = () => {
    setStep("email");
    for (const key of STORED_KEYS) localStorage.removeItem(key);
  };

  const submitLabel = (text: string) =>
    busy ? (
      <>
        <LoaderCircle className="h-4 w-4 animate-spin" /> Please wait
      </>
    ) : (
      text
    );

  return (
    <div className="flex min-h-screen items-center justify-center bg-gray-50 p-4">
      <div className="w-full max-w-md rounded-xl border bg-white p-8 shadow-sm">
        <Button variant="ghost" size="sm" disabled={busy} onClick={() => navigate(-1)}>
          Back
        </Button>
        <h1 className="mt-2 text-center text-2xl font-semibold">{step === "email" ? "Send OTP" : "Reset Password"}</h1>
        <p className="mb-6 text-center text-sm text-muted-foreground">
          {step === "email"
            ? "Enter your email and we'll send you a 6-digit OTP."
            : "Enter the OTP and choose a new password."}
        </p>
        {errors.general && (
          <p className="mb-4 text-sm text-red-600" role="alert">
            {errors.general}
          </p>
        )}

        {step === "email" ? (
          <form className="flex flex-col gap-4" onSubmit={sendCode} noValidate>
            <Field id="fp-email" label="Email Address" errors={[errors.email]}>
              <input
                id="fp-email"
                type="email"
                className={INPUT_CLASS}
                value={email}
                disabled={busy}
                onChange={(e) => editing(setEmail, "email")(e.target.value)}
              />
            </Field>
            <Button type="submit" disabled={busy}>
              {submitLabel("Send OTP")}
            </Button>
          </form>
        ) : (
          <form className="flex flex-col gap-4" onSubmit={reset} noValidate>
            <OtpField value={otp} onChange={setOtp} disabled={busy} errors={errors.otp} />
            <div className="flex justify-between text-sm">
              <button type="button" className="text-primary hover:underline" disabled={busy} onClick={editEmail}>
                Edit Email
              </button>
              <button
                type="button"
                className="text-primary hover:underline disabled:text-muted-foreground disabled:no-underline"
                disabled={busy || countdown > 0}
                onClick={() => void sendCode()}
              >
                {countdown > 0 ? `Resend OTP in ${clockText(countdown)}` : "Resend OTP"}
              </button>
            </div>
            <PasswordStrengthField
              value={newPassword}
              onChange={editing(setNewPassword, "newPassword")}
              disabled={busy}
              errors={errors.newPassword}
            />
            <Field id="confirm-password" label="Confirm Password" errors={[errors.confirmPassword]}>
              <PasswordInput
                id="confirm-password"
                name="confirm password"
                autoComplete="new-password"
                value={confirmation}
                disabled={busy}
                onChange={(e) => editing(setConfirmation, "confirmPassword")(e.target.value)}
              />
            </Field>
            <Button type="submit" disabled={busy}>
              {submitLabel("Reset Password")}
            </Button>
          </form>
        )}
      </div>

      <Dialog open={success} onOpenChange={() => {}}>
        <DialogContent className="max-w-sm">
          <DialogTitle>Password Changed</DialogTitle>
          <DialogDescription>Your password was changed successfully.</DialogDescription>
          <Button onClick={() => navigate("/signin")}>Go to Login</Button>
        </DialogContent>
      </Dialog>
    </div>
  );
}
