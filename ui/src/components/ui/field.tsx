import { Eye, EyeOff } from "lucide-react";
import { useState, type ComponentProps, type ReactNode } from "react";

// A labelled form field with its error lines below.
export function Field({
  id,
  label,
  errors,
  children,
}: {
  id: string;
  label: string;
  errors?: (string | undefined)[];
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1 text-sm font-medium">
      <label htmlFor={id}>{label}</label>
      {children}
      {errors?.filter(Boolean).map((error) => (
        <span key={error} className="text-xs font-normal text-red-600">
          {error}
        </span>
      ))}
    </div>
  );
}

export const INPUT_CLASS = "w-full rounded-md border px-3 py-2 font-normal";

// A password input with a button that shows or hides the text; `name` goes into the
// button's label ("Show {name}" / "Hide {name}").
export function PasswordInput({
  name = "password",
  disabled,
  ...props
}: Omit<ComponentProps<"input">, "type" | "name"> & { name?: string }) {
  const [shown, setShown] = useState(false);
  return (
    <span className="relative flex">
      <input {...props} type={shown ? "text" : "password"} disabled={disabled} className={`${INPUT_CLASS} pr-10`} />
      <button
        type="button"
        className="absolute right-2 top-1/2 -translate-y-1/2 text-muted-foreground"
        aria-label={`${shown ? "Hide" : "Show"} ${name}`}
        disabled={disabled}
        onClick={() => setShown((v) => !v)}
      >
        {shown ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
      </button>
    </span>
  );
}
