import { Children, Fragment, type ReactNode } from "react";

/** A group's sections top to bottom, a separator line between each two; empty entries are left out. */
export function SectionList({ children }: { children: ReactNode }) {
  const sections = Children.toArray(children);
  return (
    <div className="[&>*+*]:mt-6">
      {sections.map((section, index) => (
        <Fragment key={index}>
          {index > 0 && <hr className="border-border" />}
          {section}
        </Fragment>
      ))}
    </div>
  );
}
