import type { ComponentProps } from "react";
import { Input } from "@/components/ui/input";

/**
 * The pasted encryption key: masked like a password, and kept out of the browser's form history,
 * spell checking and text correction, which would otherwise see or store it.
 */
export function KeyField(props: Omit<ComponentProps<typeof Input>, "type">) {
  return (
    <Input
      type="password"
      autoComplete="off"
      spellCheck={false}
      autoCapitalize="off"
      autoCorrect="off"
      data-1p-ignore
      data-lpignore="true"
      {...props}
    />
  );
}
